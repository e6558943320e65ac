#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs each for
# SECONDS (default 30) over a scratch copy of its seed corpus, so that the
# committed corpus never grows. Fails on any crash, sanitizer report or
# broken invariant, and shows the input that caused it in hex.
#
#   tools/run_fuzz.sh [SECONDS]
#
# The targets run side by side, at most one per core. HANSWAP_WERROR=ON (CI
# sets it) makes compiler warnings errors.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=${1:-30}
build="$root/build-fuzz"
targets=(fuzz_convert fuzz_utf8_convert fuzz_every_pair fuzz_detect fuzz_text_file fuzz_key_decoder fuzz_command_line)

# clang with libFuzzer and the sanitizer runtimes (Debian: clang and
# libclang-rt-dev), installed when missing.
fuzzer_works() {
  command -v clang++ >/dev/null || return 1
  local probe
  probe=$(mktemp -d)
  printf '%s\n' '#include <cstddef>' '#include <cstdint>' \
    'extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }' > "$probe/probe.cpp"
  clang++ -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" >/dev/null 2>&1
  local ok=$?
  rm -rf "$probe"
  return $ok
}
if ! fuzzer_works; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y clang libclang-rt-dev cmake make
  fuzzer_works || { echo "run_fuzz: clang cannot build libFuzzer targets" >&2; exit 1; }
fi

cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DHANSWAP_FUZZ=ON -DHANSWAP_TESTS=OFF -DHANSWAP_WERROR="${HANSWAP_WERROR:-OFF}" >/dev/null
cmake --build "$build" -j "$(nproc)" --target hanswap_fuzz

scratch=$(mktemp -d "${TMPDIR:-/tmp}/hanswap-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

run_target() {
  local target=$1
  local work="$scratch/$target"
  mkdir -p "$work/corpus" "$work/artifacts"
  cp "$root/fuzz/corpus/$target/"* "$work/corpus/"
  local start end status=0
  start=$(date +%s.%N)
  (cd "$work" && "$build/fuzz/$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
    -max_len=8192 -print_final_stats=1 -artifact_prefix="$work/artifacts/" corpus \
    >"$work/log" 2>&1) || status=$?
  end=$(date +%s.%N)
  echo "$status" >"$work/status"
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.1f\n", e - s }' >"$work/seconds"
}

jobs_at_once=$(nproc)
running=0
for target in "${targets[@]}"; do
  run_target "$target" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs_at_once" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait

passed=0
failed=0
printf '%-20s %12s %9s  %s\n' target executions seconds result
for target in "${targets[@]}"; do
  work="$scratch/$target"
  status=$(cat "$work/status")
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -1)
  if [ "$status" -eq 0 ]; then
    result=ok
    passed=$((passed + 1))
  else
    result="FAILED (status $status)"
    failed=$((failed + 1))
  fi
  printf '%-20s %12s %9s  %s\n' "$target" "${executions:-?}" "$(cat "$work/seconds")" "$result"
done

for target in "${targets[@]}"; do
  work="$scratch/$target"
  [ "$(cat "$work/status")" -eq 0 ] && continue
  echo
  echo "==== $target ===="
  grep -E -A4 'invariant broken|ERROR: |runtime error|SUMMARY' "$work/log" | head -40 || tail -40 "$work/log"
  for artifact in "$work/artifacts/"*; do
    [ -f "$artifact" ] || continue
    echo "input $(basename "$artifact") ($(stat -c %s "$artifact") bytes):"
    od -An -tx1 -v "$artifact" | tr -d ' \n' | fold -w 128
    echo
  done
done

echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
