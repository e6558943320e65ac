#!/usr/bin/env bash
# Runs every test program of a build directory once as one whole process.
# ctest starts each test in a process of its own, which hides a test that
# leaves something behind for the next one of the same program (state of
# its own or of a module, a signal disposition, a limit, a file, a forked
# child's inheritance); here every test runs after the ones before it.
#
#   bash tools/run_whole_test_programs.sh [BUILD_DIR] [SECONDS]
#
# BUILD_DIR (default build) is a configured and built tree with the tests
# on. The programs and their environments come from ctest's own list, so a
# program that ctest runs once per block width (HANSWAP_TEST_BLOCK_WIDTH=16
# and =32) runs whole once with each; a processor without the wide loops
# skips that run itself. Each run ends after SECONDS (default 300), which
# counts as a failure. Fails if any run fails, and names it.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath -m "${1:-build}")
seconds=${2:-300}

# One line per run: the working directory, then the environment settings
# and the program, separated by tabs.
runs=$(ctest --test-dir "$build" --show-only=json-v1 | python3 -c '
import json, sys
runs = []
for test in json.load(sys.stdin)["tests"]:
    command = test.get("command", [])
    if not any(word.startswith("--gtest_filter=") for word in command[1:]):
        continue  # not a GoogleTest program, or one that was not built
    properties = {p["name"]: p["value"] for p in test.get("properties", [])}
    run = [properties.get("WORKING_DIRECTORY", ".")] + properties.get("ENVIRONMENT", []) + [command[0]]
    if run not in runs:
        runs.append(run)
for run in runs:
    print("\t".join(run))
')
if [ -z "$runs" ]; then
  echo "run_whole_test_programs: ctest lists no test program in $build" >&2
  exit 1
fi

logs=$(mktemp -d "${TMPDIR:-/tmp}/hanswap-whole.XXXXXX")
trap 'rm -rf "$logs"' EXIT
passed=0
failed=0
failures=()
while IFS=$'\t' read -r -a run; do
  dir=${run[0]}
  program=${run[${#run[@]} - 1]}
  settings=("${run[@]:1:${#run[@]}-2}")
  label="$(basename "$program")${settings[*]:+ ${settings[*]}}"
  log="$logs/$passed.$failed.log"
  start=$(date +%s)
  status=0
  (cd "$dir" && env "${settings[@]}" timeout "$seconds" "$program") >"$log" 2>&1 || status=$?
  took=$(($(date +%s) - start))
  if [ "$status" -eq 0 ]; then
    echo "$label: passed ($took s)"
    passed=$((passed + 1))
  else
    if [ "$status" -eq 124 ]; then
      echo "$label: FAILED, still running after $seconds s in $(grep '^\[ RUN' "$log" | tail -1 | sed 's/^\[ RUN *\] //')"
    else
      echo "$label: FAILED (status $status, $took s)"
      # The tests that failed (run the program again to see how).
      grep -E '^\[  FAILED  \] [A-Za-z]|^test support:' "$log" | sed 's/ ([0-9]* ms)$//' | sort -u | head -20 || true
    fi
    failed=$((failed + 1))
    failures+=("$label")
  fi
done <<<"$runs"

for label in "${failures[@]}"; do echo "failed whole: $label"; done
echo "whole test programs: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
