#!/bin/sh
# Counts the system calls per small file of a run into an output folder
# whose outputs are there already (the run replaces them):
#
#     bench/count_calls_per_file.sh HANSWAP [JOBS] [FILES]
#
# FILES (default 1000) GB2312 files of 2-20 KiB are generated with a fixed
# seed; a first run makes their outputs, and the second one is counted with
# strace -c -f, with -jJOBS (default 1). Prints each call's count divided by
# the number of files, the most frequent first, and their sum.
set -eu
hanswap=$(realpath "$1")
jobs=${2:-1}
files=${3:-1000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
python3 - "$files" <<'PY'
import os, random, sys
random.seed(2026)
hanzi = []
for lead in range(0xB0, 0xD8):
    for trail in range(0xA1, 0xFF):
        hanzi.append(bytes([lead, trail]))
os.mkdir("in")
for n in range(int(sys.argv[1])):
    size = random.randint(2 << 10, 20 << 10)
    out = bytearray()
    while len(out) < size:
        line = b"".join(random.choice(hanzi) for _ in range(random.randint(10, 40)))
        out += line + b" abc 123\r\n"
    with open("in/%05d.gb" % n, "wb") as f:
        f.write(out[:size].rstrip(b"\r\n") + b"\r\n")
PY
"$hanswap" -j"$jobs" -b5 'in/*' out/ >/dev/null
strace -c -f -o calls.txt "$hanswap" -j"$jobs" -b5 'in/*' out/ >/dev/null
awk -v files="$files" '
  $1 ~ /^[0-9.]+$/ && NF >= 5 && $NF != "total" {
    name = $NF; calls = $4
    per[name] = calls / files; total += calls
  }
  END {
    for (name in per) printf "%8.2f %s\n", per[name], name
    printf "%8.2f total per file\n", total / files > "/dev/stderr"
  }' calls.txt | sort -rn
