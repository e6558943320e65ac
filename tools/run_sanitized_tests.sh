#!/usr/bin/env bash
# Builds the test suite, the binary under test included, with sanitizers and
# runs ctest there. Any sanitizer report fails the test it happens in.
#
#   tools/run_sanitized_tests.sh [extra ctest arguments]
#       AddressSanitizer and UndefinedBehaviorSanitizer (-DHANSWAP_SANITIZE=ON,
#       assertions on) into build-asan/, the whole suite.
# HANSWAP_WERROR=ON (CI sets it) makes compiler warnings errors.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

build="$root/build-asan"
option=-DHANSWAP_SANITIZE=ON
# Reports end the process with a failure; leaks count as faults too. The
# end-to-end tests run the sanitized binary, which inherits these.
export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1:strict_string_checks=1:check_initialization_order=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

bash tools/install_deps.sh

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$option" \
  -DHANSWAP_WERROR="${HANSWAP_WERROR:-OFF}" >/dev/null
cmake --build "$build" -j "$(nproc)"

ctest --test-dir "$build" --output-on-failure -j "$(nproc)" "$@"
