#!/usr/bin/env bash
# Installs the build into a temporary prefix, then runs the installed binary
# on a sample file and formats the installed manual page.
set -euo pipefail
build_dir=$1
source_dir=$2
prefix=$(mktemp -d)
work=$(mktemp -d)
trap 'rm -rf "$prefix" "$work"' EXIT

cmake --install "$build_dir" --prefix "$prefix" >/dev/null
test -x "$prefix/bin/hanswap"
test -f "$prefix/share/man/man1/hanswap.1"

cp "$source_dir/examples/news.hz" "$work/"
(cd "$work" && "$prefix/bin/hanswap" -gb news.hz) | grep -q "Converting news.hz to news.gb..."
test -s "$work/news.gb"

if command -v man >/dev/null; then
  page=$(MANWIDTH=80 man -l "$prefix/share/man/man1/hanswap.1" 2>/dev/null)
  grep -q "convert Chinese text files" <<<"$page"
  grep -q "EXIT STATUS" <<<"$page"
fi
# The Debian package holds the same files.
if command -v cpack >/dev/null && command -v dpkg-deb >/dev/null; then
  cpack -G DEB -B "$work/package" --config "$build_dir/CPackConfig.cmake" >/dev/null
  contents=$(dpkg-deb -c "$work"/package/hanswap_*.deb)
  grep -q "./usr/bin/hanswap" <<<"$contents"
  grep -q "./usr/share/man/man1/hanswap.1" <<<"$contents"
fi
echo "install test passed"
