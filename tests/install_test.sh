#!/usr/bin/env bash
# Installs the build into a temporary prefix, then runs the installed binary
# on a sample file and formats the installed manual page. Then builds the
# Debian package as Debian builds its own, in a build of its own with
# Debian's hardening flags, and checks it with lintian, which must find
# nothing at all, also among its informational and pedantic tags.
#
#   install_test.sh BUILD_DIR SOURCE_DIR
# HANSWAP_WERROR=ON (CI sets it) makes compiler warnings errors in the
# package build.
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
package_build="$work/package-build"
cmake -S "$source_dir" -B "$package_build" -DCMAKE_BUILD_TYPE=Release -DHANSWAP_TESTS=OFF \
  -DHANSWAP_DEBIAN_FLAGS=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DHANSWAP_WERROR="${HANSWAP_WERROR:-OFF}" >/dev/null
cmake --build "$package_build" -j"$(nproc)" >/dev/null
# lintian cannot tell a binary built without fortification from one whose
# calls all passed the compiler's checks (its override says why), so the
# flag is checked on every compile.
compiles=$(grep -c '"command"' "$package_build/compile_commands.json" || true)
fortified=$(grep '"command"' "$package_build/compile_commands.json" | grep -c -- '-D_FORTIFY_SOURCE=[23]' || true)
[ "$compiles" -gt 0 ] && [ "$fortified" -eq "$compiles" ] || {
  echo "the package build compiles $((compiles - fortified)) of $compiles files without -D_FORTIFY_SOURCE" >&2
  exit 1
}
cpack -G DEB -B "$work/package" --config "$package_build/CPackConfig.cmake" >/dev/null
deb=$(echo "$work"/package/hanswap_*.deb)
contents=$(dpkg-deb -c "$deb")
for path in usr/bin/hanswap usr/share/man/man1/hanswap.1.gz usr/share/doc/hanswap/copyright \
  usr/share/doc/hanswap/changelog.Debian.gz usr/share/doc/hanswap/guide.md.gz; do
  grep -q "\./$path\$" <<<"$contents" || { echo "the package lacks $path" >&2; exit 1; }
done
# The root warning goes to standard error, the findings to standard output;
# an override that no longer matches is a finding too (unused-override).
findings=$(lintian -I --pedantic --fail-on error,warning,info,pedantic "$deb" 2>/dev/null) && [ -z "$findings" ] || {
  echo "lintian on $(basename "$deb"):" >&2
  echo "$findings" >&2
  exit 1
}
echo "install test passed"
