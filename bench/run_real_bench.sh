#!/usr/bin/env bash
# Whole-process benchmark on real Chinese text: builds the man-page corpus
# (bench/make_real_corpus.sh, which installs what it needs when missing),
# then times dd copying each input against the six conversions, iconv both
# ways and uconv, interleaved, idle, on a busy machine and pinned to one
# processor, on the LF and the CR LF copies of the text and on the
# generated long-line corpus (bench/make_corpus.py); with "dense" in
# $BENCH_SHAPES, also on the Chinese-dense poems (bench/make_dense_corpus.sh).
#
#   bash bench/run_real_bench.sh [ROUNDS] [MODES...]   (default 9; idle busy pin1)
#
# The corpora go to $BENCH_DIR (default bench-data/ in the working tree,
# kept between runs); the outputs to $BENCH_OUT (default a directory beside
# them, on the same disk). $BENCH_SHAPES picks the corpora (default
# "real crlf generated"; "dense" adds the poems). Build first: cmake -S . -B build && cmake --build build
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-9}
shift || true
modes=("$@")
[ ${#modes[@]} -gt 0 ] || modes=(idle busy pin1)
hanswap=${HANSWAP:-$root/build/hanswap}
[ -x "$hanswap" ] || { echo "build first: cmake -S . -B build && cmake --build build" >&2; exit 1; }
data=${BENCH_DIR:-$root/bench-data}
out=${BENCH_OUT:-$data/out}
bash "$root/bench/make_real_corpus.sh" "$data/real" 128
[ -s "$data/generated/gb.gb" ] || python3 "$root/bench/make_corpus.py" "$data/generated" 128
shapes=${BENCH_SHAPES:-real crlf generated}
case " $shapes " in *" dense "*) bash "$root/bench/make_dense_corpus.sh" "$data/dense" 128 ;; esac
# The page cache holds the inputs before the first round.
cat "$data"/real/* "$data"/generated/*.* > /dev/null
[ -d "$data/dense" ] && cat "$data"/dense/* > /dev/null
for shape in $shapes; do
  dir=$data/real
  [ "$shape" = generated ] && dir=$data/generated
  [ "$shape" = dense ] && dir=$data/dense
  rm -rf "$out"
  python3 "$root/bench/time_rounds.py" "$hanswap" "$dir" "$out" "$rounds" "$shape" "${modes[@]}"
done
rm -rf "$out"
