#!/usr/bin/env python3
"""Times each conversion paired run by run with a copy of the same input.

    python3 bench/time_pairs.py HANSWAP CORPUS_DIR OUT_DIR PAIRS SHAPE [MODE...]

SHAPE and MODE are those of bench/time_rounds.py ("real", "crlf", "dense",
"generated"; "idle", "busy", "pin1", "pin2", and "pin4": taskset -c 0-3).

Where time_rounds.py runs every command once in each round, this runs one
conversion against its copy back to back, PAIRS times, before it goes on to
the next: `dd bs=128K` (or `cp` for the small files) and the conversion,
the one that goes first alternating from pair to pair, each writing over
its output of the pair before (as a rerun does). A user who converts one
file after another meets the page cache as these pairs do; in rounds of
every command it has time to recover between two runs of the same one.
Each pair gives the conversion's wall and processor (user + system, all
threads) times over the copy's; the table gives the median and the range
of those ratios.

dd and cp only copy: they read and write each block in turn, make no
temporary, rename nothing and check nothing. hanswap writes a temporary
beside its output, keeps the replaced file's mode and attributes, renames
it into place, and refuses an input that is its own output.
"""
import os
import signal
import statistics
import sys

from time_rounds import commands, run, start_busy_loops, stop_busy_loops

PINS = {"pin1": "0", "pin2": "0,1", "pin4": "0-3"}
TITLES = {"idle": "all processors", "busy": "busy (a busy loop on every processor)",
          "pin1": "one processor (taskset -c 0)", "pin2": "two processors (taskset -c 0,1)",
          "pin4": "four processors (taskset -c 0-3)"}


def pairs_of(row, base_row, count, pin):
    """count pairs of (conversion, copy) samples, the first runner alternating."""
    _, _, argv, stdout_path = row
    _, _, base_argv, base_stdout = base_row
    pairs = []
    for i in range(count):
        if i % 2 == 0:
            base = run(base_argv, base_stdout, pin)
            mine = run(argv, stdout_path, pin)
        else:
            mine = run(argv, stdout_path, pin)
            base = run(base_argv, base_stdout, pin)
        pairs.append((mine, base))
    return pairs


def summary(ratios):
    ratios = sorted(ratios)
    return "%5.2f %5.2f-%-5.2f" % (statistics.median(ratios), ratios[0], ratios[-1])


def main():
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    hanswap, corpus, out, count, shape = sys.argv[1:6]
    modes = sys.argv[6:] or ["idle"]
    os.makedirs(os.path.join(out, "small"), exist_ok=True)
    rows = commands(os.path.abspath(hanswap), corpus, out, shape)
    by_name = {row[0]: row for row in rows}
    conversions = [row for row in rows if row[0] != row[1] and not row[0].startswith(("iconv", "uconv"))]
    print("%s corpus, %s pairs back to back, outputs in %s, %d processors" % (shape, count, out, os.cpu_count()))
    for mode in modes:
        pin = PINS.get(mode)
        loops = start_busy_loops() if mode == "busy" else []
        try:
            print(TITLES[mode])
            print("%-20s %-12s %-17s %-17s" % ("conversion", "against", "wall x (range)", "cpu x (range)"))
            for row in conversions:
                base_row = by_name[row[1]]
                run(row[2], row[3], pin)  # the output exists before the first pair, as for a rerun
                run(base_row[2], base_row[3], pin)
                pairs = pairs_of(row, base_row, int(count), pin)
                wall = [mine[0] / base[0] for mine, base in pairs]
                cpu = [mine[1] / base[1] for mine, base in pairs if base[1] > 0]
                print("%-20s %-12s %-17s %-17s" % (row[0], row[1].replace("dd copy ", "dd "), summary(wall),
                                                   summary(cpu) if cpu else "-"))
                sys.stdout.flush()
            print()
        finally:
            stop_busy_loops(loops)


if __name__ == "__main__":
    main()
