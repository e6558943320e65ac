#!/usr/bin/env bash
# Installs the build into a temporary prefix, then runs the installed binary
# on a sample file and formats the installed manual page. Then builds the
# Debian package and checks it with lintian, which must find no error and
# no warning.
set -euo pipefail
build_dir=$1
source_dir=$2
prefix=$(mktemp -d)
work=$(mktemp -d)
trap 'rm -rf "$prefix" "$work"' EXIT

cmake --install "$build_dir" --prefix "$prefix" >/dev/null
test -x "$prefix/bin/hanswap"
test -f "$prefix/share/man/man1/hanswap.1.gz"
for doc in copyright changelog.Debian.gz guide.md.gz; do
  test -f "$prefix/share/doc/hanswap/$doc"
done

cp "$source_dir/examples/news.hz" "$work/"
(cd "$work" && "$prefix/bin/hanswap" -gb news.hz) | grep -q "Converting news.hz to news.gb..."
test -s "$work/news.gb"

if command -v man >/dev/null; then
  page=$(MANWIDTH=80 man -l "$prefix/share/man/man1/hanswap.1.gz" 2>/dev/null)
  grep -q "convert Chinese text files" <<<"$page"
  grep -q "EXIT STATUS" <<<"$page"
fi

# The Debian package holds the same files and passes lintian.
if ! command -v lintian >/dev/null; then
  echo "lintian is not installed (tools/install_deps.sh installs it)" >&2
  exit 1
fi
cpack -G DEB -B "$work/package" --config "$build_dir/CPackConfig.cmake" >/dev/null
deb=$(echo "$work"/package/hanswap_*.deb)
contents=$(dpkg-deb -c "$deb")
for path in usr/bin/hanswap usr/share/man/man1/hanswap.1.gz usr/share/doc/hanswap/copyright \
  usr/share/doc/hanswap/changelog.Debian.gz usr/share/doc/hanswap/guide.md.gz; do
  grep -q "\./$path\$" <<<"$contents" || { echo "the package lacks $path" >&2; exit 1; }
done
# The root warning goes to standard error, the findings to standard output.
findings=$(lintian --fail-on error,warning "$deb" 2>/dev/null) || {
  echo "lintian on $(basename "$deb"):" >&2
  echo "$findings" >&2
  exit 1
}
echo "install test passed"
