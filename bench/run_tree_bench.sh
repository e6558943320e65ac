#!/usr/bin/env bash
# Whole-process benchmark of "-r" over an archive-like tree: 10,000 files
# of 2 to 20 KiB of real GB2312 text (Debian's Simplified Chinese man pages,
# as bench/make_real_corpus.sh takes them, cut at line ends) in 100
# folders, converted to UTF-8 into an output folder whose outputs exist (as
# a rerun finds them). Rounds run every command in turn; each row gives the
# median wall and processor (user + system) seconds, the peak resident
# memory, and the wall time over that of `cp -r` copying the same tree over
# an earlier copy of it (as a rerun writes over its outputs) in the same
# round:
#
#   cp -r TREE/. COPY
#   hanswap -v -r -j1 -u8 TREE OUT/          one match at a time
#   100 runs of hanswap -v -j1, one per folder, in turn
#   hanswap -v -r -j8 -u8 TREE OUT/          eight at once
#   8 runs of hanswap -v -j1 side by side (xargs -P8), one per folder
#
#   bash bench/run_tree_bench.sh [ROUNDS]      (default 9)
#
# The tree goes to $BENCH_DIR (default bench-data/ in the working tree, kept
# between runs), the copies and outputs beside it, on the same disk. Needs
# manpages-zh (installed when missing, as root), iconv, python3 and
# /usr/bin/time. Build first: cmake -S . -B build && cmake --build build
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-9}
hanswap=${HANSWAP:-$root/build/hanswap}
[ -x "$hanswap" ] || { echo "build first: cmake -S . -B build && cmake --build build" >&2; exit 1; }
data=${BENCH_DIR:-$root/bench-data}
tree=$data/tree
out=$data/tree-out
copy=$data/tree-copy
mkdir -p "$data"

if [ ! -d /usr/share/man/zh_CN ]; then
  [ "$(id -u)" = 0 ] || { echo "needs manpages-zh (apt-get install, as root)" >&2; exit 1; }
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq manpages-zh >/dev/null
fi

if [ ! -f "$tree/.complete" ]; then
  rm -rf "$tree"
  find /usr/share/man/zh_CN -name '*.gz' | sort | xargs zcat | iconv -c -f UTF-8 -t GB2312 > "$data/pages.gb" || true
  python3 - "$data/pages.gb" "$tree" <<'PY'
import os, random, sys
lines = open(sys.argv[1], 'rb').read().splitlines(keepends=True)
top = sys.argv[2]
random.seed(12040)
at = 0
for folder in range(100):
    path = os.path.join(top, 'd%02d' % folder)
    os.makedirs(path)
    for number in range(100):
        want = random.randint(2 * 1024, 20 * 1024)
        piece = []
        size = 0
        while size < want:
            line = lines[at % len(lines)]
            at += 1
            piece.append(line)
            size += len(line)
        with open(os.path.join(path, 'f%03d.gb' % number), 'wb') as f:
            f.write(b''.join(piece))
PY
  rm -f "$data/pages.gb"
  touch "$tree/.complete"
fi

# The outputs and the copy exist before the first round; the inputs are in
# the page cache.
rm -rf "$out" "$copy"
"$hanswap" -v -r -u8 "$tree" "$out/"
cp -r "$tree" "$copy"
cat "$tree"/*/* > /dev/null

names=(cp j1 per_folder j8 xargs8)
run() {
  case $1 in
    cp) cp -r "$tree/." "$copy" ;;
    j1) "$hanswap" -v -r -j1 -u8 "$tree" "$out/" ;;
    per_folder) for d in "$tree"/d*; do "$hanswap" -v -j1 -u8 "$d/*" "$out/${d##*/}/"; done ;;
    j8) "$hanswap" -v -r -j8 -u8 "$tree" "$out/" ;;
    xargs8) ls "$tree" | xargs -P8 -I{} "$hanswap" -v -j1 -u8 "$tree/{}/*" "$out/{}/" ;;
  esac
}
export -f run
export hanswap tree out copy

times=$(mktemp)
trap 'rm -f "$times"; rm -rf "$copy" "$out"' EXIT
for ((round = 0; round < rounds; round++)); do
  for name in "${names[@]}"; do
    /usr/bin/time -f "$round $name %e %U %S %M" -a -o "$times" bash -c "run $name"
  done
done

python3 - "$times" "${names[@]}" <<'PY'
import statistics, sys
rows = {}
for line in open(sys.argv[1]):
    round_, name, wall, user, system, peak = line.split()
    rows.setdefault(name, {})[int(round_)] = (float(wall), float(user) + float(system), int(peak))
labels = {"cp": "cp -r TREE/. COPY", "j1": "hanswap -r -j1", "per_folder": "100 runs, one per folder",
          "j8": "hanswap -r -j8", "xargs8": "8 runs side by side (xargs -P8)"}
print("%-34s %9s %9s %9s %10s" % ("command", "wall s", "cpu s", "peak KiB", "wall / cp"))
for name in sys.argv[2:]:
    runs = rows[name]
    ratio = statistics.median(runs[r][0] / rows["cp"][r][0] for r in runs)
    print("%-34s %9.3f %9.3f %9d %10.2f" % (labels[name], statistics.median(v[0] for v in runs.values()),
                                          statistics.median(v[1] for v in runs.values()),
                                          max(v[2] for v in runs.values()), ratio))
PY
