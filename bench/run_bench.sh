#!/usr/bin/env bash
# Whole-process benchmark: times `cat` copying each input against hanswap's
# conversions (and iconv where it applies), alternating the commands round by
# round, and prints the median wall time, the median ratio to `cat` (each
# round's time over the `cat` of the same input in that round), the fastest
# round and the peak resident memory of each.
#
#   bash bench/run_bench.sh [MIB] [ROUNDS]      (defaults: 128 MiB, 5 rounds)
#
# The inputs and outputs go to a new temporary directory, or to $BENCH_DIR
# (inputs kept there between runs). BENCH_OUT=/dev/shm puts the outputs in
# memory instead, which keeps disk writeback out of the figures.
#
# Needs /usr/bin/time (Debian package time) and python3 for the inputs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mib=${1:-128}
rounds=${2:-5}
hanswap="$root/build/hanswap"
[ -x "$hanswap" ] || { echo "build first: cmake --build build" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (apt-get install time)" >&2; exit 1; }

work=${BENCH_DIR:-$(mktemp -d)}
corpus="$work/corpus"
out="${BENCH_OUT:-$work}/hanswap-bench-out"
mkdir -p "$out" "$out/small"
if [ ! -s "$corpus/gb.gb" ]; then
  echo "generating ${mib} MiB inputs in $corpus ..."
  python3 "$root/bench/make_corpus.py" "$corpus" "$mib"
fi

names=()
commands=()
add() { names+=("$1"); commands+=("$2"); }
add "cat gb"             "cat '$corpus/gb.gb' > '$out/copy.gb'"
# cat copies a regular file inside the kernel (copy_file_range); through a
# pipe it copies through user space, as any converter must.
add "cat gb via pipe"    "cat '$corpus/gb.gb' | cat > '$out/pipe.gb'"
add "GB to BIG5"         "'$hanswap' -v '$corpus/gb.gb' '$out'"
add "cat big5"           "cat '$corpus/big5.b5' > '$out/copy.b5'"
add "BIG5 to GB"         "'$hanswap' -v '$corpus/big5.b5' '$out'"
add "cat hz"             "cat '$corpus/hz.hz' > '$out/copy.hz'"
add "HZ to GB"           "'$hanswap' -v -gb '$corpus/hz.hz' '$out'"
add "GB to HZ"           "'$hanswap' -v -hz '$corpus/gb.gb' '$out'"
add "BIG5 to HZ"         "'$hanswap' -v -hz '$corpus/big5.b5' '$out'"
if command -v iconv >/dev/null; then
  add "iconv GB to BIG5" "iconv -c -f GB2312 -t BIG5 '$corpus/gb.gb' > '$out/iconv.b5'"
  add "iconv BIG5 to GB" "iconv -c -f BIG5 -t GB2312 '$corpus/big5.b5' > '$out/iconv.gb'"
fi
add "cp 10000 small"     "cp '$corpus/small/'* '$out/small/'"
add "cat 10000 small"    "for f in '$corpus/small/'*; do cat \"\$f\" > '$out/small/'\"\${f##*/}\"; done"
add "hanswap 10000 small" "'$hanswap' -v -hz '$corpus/small/*' '$out/small'"

declare -A times memory
for ((r = 0; r < rounds; r++)); do
  for i in "${!names[@]}"; do
    # Wall time to the millisecond around the command (/usr/bin/time gives
    # hundredths), peak memory from /usr/bin/time.
    start=$(date +%s%N)
    kib=$( { /usr/bin/time -f "%M" bash -c "${commands[$i]}" 2>&1 >/dev/null; } | tail -1)
    end=$(date +%s%N)
    times[$i]+="$(( (end - start) / 1000000 )) "
    memory[$i]+="$kib "
  done
done

median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{a[NR]=$1} END{printf "%.3f", a[int((NR+1)/2)] / 1000}'; }
least() { tr ' ' '\n' | grep -v '^$' | sort -g | awk 'NR==1{printf "%.3f", $1 / 1000}'; }
max() { tr ' ' '\n' | grep -v '^$' | sort -g | tail -1; }

printf "%-20s %10s %8s %10s %12s\n" "command" "median s" "x cat" "fastest s" "peak RSS KiB"
for i in "${!names[@]}"; do
  t=$(echo "${times[$i]}" | median)
  fastest=$(echo "${times[$i]}" | least)
  m=$(echo "${memory[$i]}" | max)
  case "${names[$i]}" in
    "cat gb") base_gb=$i ;;
    "cat big5") base_b5=$i ;;
    "cat hz") base_hz=$i ;;
    "cp 10000 small") base_small=$i ;;
  esac
  case "${names[$i]}" in
    *"GB to"*|"cat gb"*) base_index=$base_gb ;;
    *"BIG5 to"*|"cat big5") base_index=$base_b5 ;;
    *"HZ to"*|"cat hz") base_index=$base_hz ;;
    *small*) base_index=$base_small ;;
  esac
  # The ratio is the median of each round's ratio to the baseline measured
  # in the same round, which keeps slow drifts of the machine out of it.
  ratio=$(paste <(echo "${times[$i]}" | tr ' ' '\n' | grep -v '^$') \
                <(echo "${times[$base_index]}" | tr ' ' '\n' | grep -v '^$') |
          awk '$2 > 0 {print $1 / $2}' | sort -g |
          awk '{a[NR]=$1} END{ if (NR) printf "%.2f", a[int((NR+1)/2)]; else print "-" }')
  printf "%-20s %10s %8s %10s %12s\n" "${names[$i]}" "$t" "$ratio" "$fastest" "$m"
done
rm -rf "$out"
[ -n "${BENCH_DIR:-}" ] || rm -rf "$work"
