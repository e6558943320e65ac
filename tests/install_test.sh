#!/usr/bin/env bash
# Builds the program as Debian builds its own, in a build of its own with
# Debian's hardening flags, and installs that build: into a temporary
# prefix (where it runs the installed binary, formats the installed manual
# page and then removes it all again with the README's uninstall line),
# under DESTDIR with the default prefix, and as the Debian package, which
# lintian must find nothing at all in, also among its informational and
# pedantic tags. The manual page must name the guide where each install
# put it. The build under test is never installed from, so that its
# install_manifest.txt stays the user's.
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

fail() {
  echo "$*" >&2
  exit 1
}

# What the user's build/install_manifest.txt holds (or that there is none).
manifest_state() {
  if [ -e "$build_dir/install_manifest.txt" ]; then
    cksum < "$build_dir/install_manifest.txt"
  else
    echo absent
  fi
}
manifest_before=$(manifest_state)

# The path of the guide that an installed manual page names, as troff
# source writes it ("\-" for "-").
guide_named_by() {
  gzip -dc "$1" | sed -n 's/^The user guide, \(.*\)\.$/\1/p' | sed 's/\\-/-/g'
}

# Named "build", so that the README's uninstall line, which reads
# build/install_manifest.txt, runs from $work as written.
package_build="$work/build"
cmake -S "$source_dir" -B "$package_build" -DCMAKE_BUILD_TYPE=Release -DHANSWAP_TESTS=OFF \
  -DHANSWAP_DEBIAN_FLAGS=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DHANSWAP_WERROR="${HANSWAP_WERROR:-OFF}" >/dev/null
cmake --build "$package_build" -j"$(nproc)" >/dev/null
# lintian cannot tell a binary built without fortification from one whose
# calls all passed the compiler's checks (its override says why), so the
# flag is checked on every compile.
compiles=$(grep -c '"command"' "$package_build/compile_commands.json" || true)
fortified=$(grep '"command"' "$package_build/compile_commands.json" | grep -c -- '-D_FORTIFY_SOURCE=[23]' || true)
[ "$compiles" -gt 0 ] && [ "$fortified" -eq "$compiles" ] ||
  fail "the package build compiles $((compiles - fortified)) of $compiles files without -D_FORTIFY_SOURCE"

# The default prefix, staged under DESTDIR as packagers install.
staged="$work/staged"
DESTDIR="$staged" cmake --install "$package_build" >/dev/null
guide=$(guide_named_by "$staged/usr/local/share/man/man1/hanswap.1.gz")
[ "$guide" = /usr/local/share/doc/hanswap/guide.md.gz ] || fail "the page staged for /usr/local names the guide as '$guide'"
test -f "$staged$guide" || fail "no guide at $staged$guide"

# A prefix of its own (--prefix), which the page names.
cmake --install "$package_build" --prefix "$prefix" >/dev/null
test -x "$prefix/bin/hanswap"
for doc in copyright changelog.Debian.gz guide.md.gz; do
  test -f "$prefix/share/doc/hanswap/$doc"
done
guide=$(guide_named_by "$prefix/share/man/man1/hanswap.1.gz")
[ "$guide" = "$prefix/share/doc/hanswap/guide.md.gz" ] || fail "the page installed into $prefix names the guide as '$guide'"
test -f "$guide" || fail "no guide at $guide"

cp "$source_dir/examples/news.hz" "$work/"
(cd "$work" && "$prefix/bin/hanswap" -gb news.hz) | grep -q "Converting news.hz to news.gb..."
test -s "$work/news.gb"

if command -v man >/dev/null; then
  page=$(MANWIDTH=80 man -l "$prefix/share/man/man1/hanswap.1.gz" 2>/dev/null)
  grep -q "convert Chinese text files" <<<"$page"
  grep -q "EXIT STATUS" <<<"$page"
  # Without a locale groff formats for ASCII, which has none of the page's
  # Chinese characters: each must have its fallback. In UTF-8 they show.
  installed_page="$prefix/share/man/man1/hanswap.1.gz"
  warnings=$(env -u LANG -u LC_ALL -u LC_CTYPE -u LC_MESSAGES MANWIDTH=80 man -l "$installed_page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man with LANG unset: $warnings"
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$installed_page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man with LC_ALL=C.UTF-8: $warnings"
  page=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$installed_page" 2>/dev/null)
  grep -q "後" <<<"$page" && ! grep -q "<U+" <<<"$page" ||
    fail "man with LC_ALL=C.UTF-8 does not show the page's Chinese examples"
fi

# The README's uninstall line, with this prefix for /usr/local, leaves no
# file and no folder of hanswap's: only the standard folders, empty.
uninstall=$(grep '^PREFIX=/usr/local && ' "$source_dir/README.md") || fail "the README has no uninstall line"
[ "$(wc -l <<<"$uninstall")" -eq 1 ] || fail "the README has more than one uninstall line"
default_prefix='PREFIX=/usr/local ' this_prefix='PREFIX=$PREFIX_FOR_TEST '
(cd "$work" && PREFIX_FOR_TEST=$prefix bash -c "${uninstall/#"$default_prefix"/$this_prefix}") ||
  fail "the README's uninstall line failed: $uninstall"
left=$(cd "$prefix" && {
  find . -mindepth 1 ! -type d
  find . -mindepth 1 -type d | grep -vxE '\./(bin|share|share/man|share/man/man1|share/doc)' || true
})
[ -z "$left" ] || fail "left after the README's uninstall line: $left"

# The Debian package holds the same files and passes lintian.
if ! command -v lintian >/dev/null; then
  fail "lintian is not installed (tools/install_deps.sh installs it)"
fi
cpack -G DEB -B "$work/package" --config "$package_build/CPackConfig.cmake" >/dev/null
deb=$(echo "$work"/package/hanswap_*.deb)
contents=$(dpkg-deb -c "$deb")
for path in usr/bin/hanswap usr/share/man/man1/hanswap.1.gz usr/share/doc/hanswap/copyright \
  usr/share/doc/hanswap/changelog.Debian.gz usr/share/doc/hanswap/guide.md.gz; do
  grep -q "\./$path\$" <<<"$contents" || fail "the package lacks $path"
done
dpkg-deb -x "$deb" "$work/unpacked"
guide=$(guide_named_by "$work/unpacked/usr/share/man/man1/hanswap.1.gz")
[ "$guide" = /usr/share/doc/hanswap/guide.md.gz ] || fail "the package's page names the guide as '$guide'"
grep -q "\.$guide\$" <<<"$contents" || fail "the package lacks $guide"
# The root warning goes to standard error, the findings to standard output;
# an override that no longer matches is a finding too (unused-override).
findings=$(lintian -I --pedantic --fail-on error,warning,info,pedantic "$deb" 2>/dev/null) && [ -z "$findings" ] || {
  echo "lintian on $(basename "$deb"):" >&2
  echo "$findings" >&2
  exit 1
}

[ "$(manifest_state)" = "$manifest_before" ] || fail "$build_dir/install_manifest.txt was changed"
echo "install test passed"
