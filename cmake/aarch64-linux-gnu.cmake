# Cross-builds hanswap for 64-bit ARM Linux with Debian's cross compiler
# (packages g++-aarch64-linux-gnu and, to run what it builds, qemu-user):
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
#         -DHANSWAP_TESTS=OFF -DCMAKE_BUILD_TYPE=Release
# tools/run_arm64_tests.sh also builds the tests and runs them under qemu.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(ARM64_TRIPLET aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${ARM64_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${ARM64_TRIPLET}-g++)

# Test programs, also those that CMake runs to list their tests, run under
# qemu's user-mode emulator with the cross libraries as their root.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/${ARM64_TRIPLET})

# Headers and libraries come from the cross tree only (and from the prefixes
# given in CMAKE_PREFIX_PATH, such as a cross-built GoogleTest); programs
# run during the build are the host's.
set(CMAKE_FIND_ROOT_PATH /usr/${ARM64_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
