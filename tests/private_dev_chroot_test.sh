#!/usr/bin/env bash
# Runs the tests of a test program that need a /dev of their own inside a
# chroot whose "/" is no mount point, as in the plain chroots of pbuilder
# and sbuild. There no private /dev can be had, and each such test must
# skip with its reason instead of failing. The chroot is made of bind
# mounts in a private mount namespace, which goes away with the run.
#
#   bash tests/private_dev_chroot_test.sh PROGRAM FILTER
#
# Needs root and mount namespaces; ends with status 77 (skipped) without.
set -euo pipefail
program=$(realpath "$1")
filter=$2

if [ "$(id -u)" -ne 0 ] || ! unshare -m --propagation private true 2>/dev/null; then
  echo "skipped: needs root and mount namespaces"
  exit 77
fi

# A plain folder, not a mount point, holding the machine's top folders.
root=$(mktemp -d "${TMPDIR:-/tmp}/hanswap-chroot-XXXXXX")
log=$(mktemp "${TMPDIR:-/tmp}/hanswap-chroot-log-XXXXXX")
# Outside the namespace the folders under the root are empty: only empty
# folders and the copied links are removed.
trap 'find "$root" -mindepth 1 -maxdepth 1 -type l -delete; find "$root" -depth -type d -empty -delete; rm -f "$log"' EXIT
for entry in /*; do
  name=$(basename "$entry")
  if [ -L "$entry" ]; then
    cp -P "$entry" "$root/$name"
  elif [ -d "$entry" ]; then
    mkdir "$root/$name"
  fi
done

status=0
unshare -m --propagation private bash -c '
  set -e
  root=$1; program=$2; filter=$3
  for dir in "$root"/*; do
    [ -L "$dir" ] || mount --rbind "/$(basename "$dir")" "$dir"
  done
  chroot "$root" "$program" --gtest_filter="$filter"' - "$root" "$program" "$filter" >"$log" 2>&1 || status=$?
cat "$log"

ran=$(grep -c '^\[ RUN      \]' "$log" || true)
skipped=$(grep -c '^a run cannot have a /dev of its own: ' "$log" || true)
if [ "$status" -ne 0 ] || [ "$ran" -eq 0 ] || [ "$skipped" -ne "$ran" ]; then
  echo "in a chroot: status $status, $ran tests run, $skipped skipped for want of a private /dev" >&2
  exit 1
fi
echo "in a chroot: all $ran tests skipped for want of a private /dev"
