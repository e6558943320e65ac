#!/usr/bin/env bash
# Cross-builds hanswap and its tests for 64-bit ARM Linux with Debian's
# g++-aarch64-linux-gnu and runs the unit and end-to-end tests under qemu's
# user-mode emulator. This is the build in which the byte-block code takes
# its portable path (no SSE2). GoogleTest is built for aarch64 from the
# source that libgtest-dev ships in /usr/src/googletest. Installs the cross
# compiler, qemu-user and libgtest-dev when missing.
#
#   bash tools/run_arm64_tests.sh [extra ctest arguments]
#
# HANSWAP_ARM64_BUILD (default build-arm64-test) holds both builds. HANSWAP_WERROR=ON
# (CI sets it) makes compiler warnings errors.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=$(realpath -m "${HANSWAP_ARM64_BUILD:-build-arm64-test}")
toolchain="$root/cmake/aarch64-linux-gnu.cmake"
jobs=$(nproc)

bash tools/install_deps.sh
packages=()
command -v aarch64-linux-gnu-g++ >/dev/null || packages+=(g++-aarch64-linux-gnu)
command -v qemu-aarch64 >/dev/null || packages+=(qemu-user)
if [ ${#packages[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${packages[@]}"
fi

# GoogleTest for aarch64, built once into the build directory.
gtest="$build/googletest"
if [ ! -f "$gtest/lib/cmake/GTest/GTestConfig.cmake" ]; then
  cmake -S /usr/src/googletest -B "$build/googletest-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -DCMAKE_INSTALL_PREFIX="$gtest" >/dev/null
  cmake --build "$build/googletest-build" -j "$jobs" >/dev/null
  cmake --install "$build/googletest-build" >/dev/null
fi

# Under the emulator the slowest test (a file beyond 4 GiB) takes nearly a
# minute, five times its native time or more: a hung test is one past 300 s.
cmake -S "$root" -B "$build/hanswap" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$gtest" -DHANSWAP_WERROR="${HANSWAP_WERROR:-OFF}" -DHANSWAP_TEST_TIMEOUT=300 >/dev/null
cmake --build "$build/hanswap" -j "$jobs"

# ctest runs each test program under the toolchain's emulator; the programs
# run the binary under test through the same emulator. The install test is
# left out: it runs the installed binary and lintian on the host. So is the
# test that forks while the writer thread is busy: qemu's user-mode emulator
# cannot fork a process whose other threads are running (it aborts in the
# child with an assertion of its own), which says nothing of the program.
export HANSWAP_RUNNER=qemu-aarch64
export QEMU_LD_PREFIX=/usr/aarch64-linux-gnu
ctest --test-dir "$build/hanswap" --output-on-failure -j "$jobs" -E '^(install_test|TextFileFork\..*)$' "$@"
