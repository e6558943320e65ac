#!/usr/bin/env bash
# Builds the test suite, the binary under test included, with
# ThreadSanitizer (-DHANSWAP_THREAD_SANITIZE=ON) into build-tsan/ and runs
# the tests that move files through the text streams, whose helper threads
# read ahead and write out beside the converter. Any race report fails the
# test it happens in.
#
#   tools/run_thread_sanitized_tests.sh [extra ctest arguments]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build="$root/build-tsan"

bash tools/install_deps.sh

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHANSWAP_THREAD_SANITIZE=ON >/dev/null
cmake --build "$build" -j "$(nproc)"

export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" \
  -R '^(TextFile|Cli|Tables|Detect|Failures|LargeFiles)' "$@"
