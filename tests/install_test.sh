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
echo "install test passed"
