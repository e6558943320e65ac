#!/usr/bin/env bash
# Instructions per input byte of each conversion, counted by callgrind over
# all threads on a 16 MiB slice of each corpus (whole lines): the real text
# of bench/make_real_corpus.sh (LF and CR LF; also to and from UTF-8) and
# the generated long-line text of bench/make_corpus.py; with "dense" in
# $BENCH_SHAPES, the Chinese-dense poems of bench/make_dense_corpus.sh (all
# twelve conversions). Counts do not drift with the machine's load, so they
# compare small steps that timings cannot tell apart.
#
#   bash bench/count_instructions.sh [MIB]      (default 16)
#   BENCH_SHAPES=dense bash bench/count_instructions.sh
#
# Needs valgrind. The corpora go to $BENCH_DIR (default bench-data/).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mib=${1:-16}
hanswap=${HANSWAP:-$root/build/hanswap}
[ -x "$hanswap" ] || { echo "build first: cmake -S . -B build && cmake --build build" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "needs valgrind (apt-get install valgrind)" >&2; exit 1; }
data=${BENCH_DIR:-$root/bench-data}
shapes=${BENCH_SHAPES:-real crlf generated}
case " $shapes " in *" real "* | *" crlf "*) bash "$root/bench/make_real_corpus.sh" "$data/real" 128 ;; esac
case " $shapes " in
  *" generated "*) [ -s "$data/generated/gb.gb" ] || python3 "$root/bench/make_corpus.py" "$data/generated" 128 ;;
esac
case " $shapes " in *" dense "*) bash "$root/bench/make_dense_corpus.sh" "$data/dense" 128 ;; esac
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The first MIB MiB of a file, cut after its last whole line.
slice() { head -c $((mib * 1024 * 1024)) "$1" | python3 -c '
import sys
data = sys.stdin.buffer.read()
sys.stdout.buffer.write(data[: data.rfind(b"\n") + 1])' > "$2"; }

count() {  # name, input, options...
  local name=$1 input=$2
  shift 2
  rm -rf "$work/out" && mkdir "$work/out"
  local total
  total=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "$hanswap" -v "$@" "$input" "$work/out" 2>&1 |
          sed -n 's/.*Collected : \([0-9]*\).*/\1/p')
  local size
  size=$(stat -c %s "$input")
  awk -v name="$name" -v total="$total" -v size="$size" 'BEGIN { printf "  %-14s %6.2f\n", name, total / size }'
}

for shape in $shapes; do
  utf8=$data/real/$shape.utf8
  case $shape in
    real) gb=$data/real/real.gb b5=$data/real/real.b5 hz=$data/real/real.hz ;;
    crlf) gb=$data/real/crlf.gb b5=$data/real/crlf.b5 hz=$data/real/crlf.hz ;;
    generated) gb=$data/generated/gb.gb b5=$data/generated/big5.b5 hz=$data/generated/hz.hz ;;
    dense) gb=$data/dense/dense.gb b5=$data/dense/dense.b5 hz=$data/dense/dense.hz utf8=$data/dense/dense.utf8 ;;
    *) echo "unknown corpus $shape (real, crlf, generated, dense)" >&2; exit 1 ;;
  esac
  slice "$gb" "$work/in.gb"
  slice "$b5" "$work/in.b5"
  slice "$hz" "$work/in.hz"
  echo "$shape corpus, ${mib} MiB slices: instructions per input byte"
  count "GB to BIG5" "$work/in.gb"
  count "GB to HZ" "$work/in.gb" -hz
  count "BIG5 to GB" "$work/in.b5"
  count "BIG5 to HZ" "$work/in.b5" -hz
  count "HZ to GB" "$work/in.hz" -gb
  count "HZ to BIG5" "$work/in.hz" -b5
  [ "$shape" = generated ] && continue
  count "GB to UTF-8" "$work/in.gb" -u8
  count "BIG5 to UTF-8" "$work/in.b5" -u8
  count "HZ to UTF-8" "$work/in.hz" -u8
  slice "$utf8" "$work/in.utf8"
  count "UTF-8 to GB" "$work/in.utf8" -gb
  count "UTF-8 to BIG5" "$work/in.utf8" -b5
  count "UTF-8 to HZ" "$work/in.utf8" -hz
done
