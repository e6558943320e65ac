#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, when missing.
set -euo pipefail
packages=()
command -v cmake >/dev/null || packages+=(cmake)
command -v g++ >/dev/null || packages+=(g++)
command -v make >/dev/null || packages+=(make)
command -v python3 >/dev/null || packages+=(python3)  # the generator, the HZ judge
[ -f /usr/include/gtest/gtest.h ] || packages+=(libgtest-dev)
command -v lintian >/dev/null || packages+=(lintian)
command -v dpkg-shlibdeps >/dev/null || packages+=(dpkg-dev)  # cpack -G DEB
command -v setfacl >/dev/null || packages+=(acl)  # the ACL a replaced file keeps
command -v strace >/dev/null || packages+=(strace)  # a signal at a chosen system call
[ -f /usr/share/games/fortunes/chinese ] || packages+=(fortunes-zh)  # poems in GB and BIG5 for the codec tests
if [ ${#packages[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y "${packages[@]}"
fi
