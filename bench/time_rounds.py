#!/usr/bin/env python3
"""Times whole commands in interleaved rounds against a user-space copy.

    python3 bench/time_rounds.py HANSWAP CORPUS_DIR OUT_DIR ROUNDS SHAPE [MODE...]

SHAPE names the inputs in CORPUS_DIR: "real" (real.gb, real.b5, real.hz,
real.utf8), "crlf" (crlf.*, the same text with CR LF line ends), "generated" (gb.gb,
big5.b5, hz.hz and small/ from bench/make_corpus.py) or "dense" (dense.*, the
poems of bench/make_dense_corpus.sh). MODE is any of
"idle", "busy" (one busy loop per processor runs meanwhile) and "pin1",
"pin2" (every command under taskset -c 0, or -c 0,1); default "idle".

Each round runs every command once, in turn. A command's wall and
processor (user + system, all threads) times are each divided by those of
`dd bs=128K` copying the same input in the same round, and the table gives
the median of those ratios, beside the median times and the peak resident
memory. The outputs go to OUT_DIR, which should be on the file system the
figures are meant for (the working directory's disk, or /dev/shm).
"""
import os
import shutil
import signal
import statistics
import subprocess
import sys
import time

INPUTS = {
    "real": {"gb": "real.gb", "b5": "real.b5", "hz": "real.hz", "utf8": "real.utf8"},
    "crlf": {"gb": "crlf.gb", "b5": "crlf.b5", "hz": "crlf.hz", "utf8": "crlf.utf8"},
    "generated": {"gb": "gb.gb", "b5": "big5.b5", "hz": "hz.hz"},
    "dense": {"gb": "dense.gb", "b5": "dense.b5", "hz": "dense.hz", "utf8": "dense.utf8"},
}


def commands(hanswap, corpus, out, shape):
    files = {k: os.path.join(corpus, v) for k, v in INPUTS[shape].items()}

    def conv(direction):
        # Each conversion has an output directory of its own, so that the file
        # it replaces is the one it wrote a round before, as dd's is.
        path = os.path.join(out, "conv-" + direction)
        os.makedirs(path, exist_ok=True)
        return path
    rows = []  # (name, baseline name, argv, stdout path or None)

    def dd(kind):
        return ["dd", "if=" + files[kind], "of=" + os.path.join(out, "copy." + kind), "bs=128K", "status=none"]

    for kind in files:
        rows.append(("dd copy " + kind, "dd copy " + kind, dd(kind), None))
    rows += [
        ("GB to BIG5", "dd copy gb", [hanswap, "-v", files["gb"], conv("gb-b5")], None),
        ("GB to HZ", "dd copy gb", [hanswap, "-v", "-hz", files["gb"], conv("gb-hz")], None),
        ("BIG5 to GB", "dd copy b5", [hanswap, "-v", files["b5"], conv("b5-gb")], None),
        ("BIG5 to HZ", "dd copy b5", [hanswap, "-v", "-hz", files["b5"], conv("b5-hz")], None),
        ("HZ to GB", "dd copy hz", [hanswap, "-v", "-gb", files["hz"], conv("hz-gb")], None),
        ("HZ to BIG5", "dd copy hz", [hanswap, "-v", "-b5", files["hz"], conv("hz-b5")], None),
    ]
    if "utf8" in files:
        rows += [
            ("GB to UTF-8", "dd copy gb", [hanswap, "-v", "-u8", files["gb"], conv("gb-u8")], None),
            ("BIG5 to UTF-8", "dd copy b5", [hanswap, "-v", "-u8", files["b5"], conv("b5-u8")], None),
            ("HZ to UTF-8", "dd copy hz", [hanswap, "-v", "-u8", files["hz"], conv("hz-u8")], None),
            ("UTF-8 to GB", "dd copy utf8", [hanswap, "-v", "-gb", files["utf8"], conv("u8-gb")], None),
            ("UTF-8 to BIG5", "dd copy utf8", [hanswap, "-v", "-b5", files["utf8"], conv("u8-b5")], None),
            ("UTF-8 to HZ", "dd copy utf8", [hanswap, "-v", "-hz", files["utf8"], conv("u8-hz")], None),
        ]
    if shutil.which("iconv"):
        rows.append(("iconv GB to BIG5", "dd copy gb", ["iconv", "-c", "-f", "GB2312", "-t", "BIG5", files["gb"]],
                     os.path.join(out, "iconv.b5")))
        rows.append(("iconv BIG5 to GB", "dd copy b5", ["iconv", "-c", "-f", "BIG5", "-t", "GB2312", files["b5"]],
                     os.path.join(out, "iconv.gb")))
        if "utf8" in files:
            for name, base, source, target, kind in (
                    ("iconv GBK to UTF-8", "dd copy gb", "GBK", "UTF-8", "gb"),
                    ("iconv BIG5 to UTF-8", "dd copy b5", "BIG5", "UTF-8", "b5"),
                    ("iconv UTF-8 to GB", "dd copy utf8", "UTF-8", "GB2312", "utf8"),
                    ("iconv UTF-8 to BIG5", "dd copy utf8", "UTF-8", "BIG5", "utf8")):
                rows.append((name, base, ["iconv", "-c", "-f", source, "-t", target, files[kind]],
                             os.path.join(out, "iconv." + name.replace(" ", "-"))))
    if shutil.which("uconv"):
        rows.append(("uconv GB to BIG5", "dd copy gb",
                     ["uconv", "-f", "gb2312", "-t", "big5", "--to-callback", "substitute", files["gb"]],
                     os.path.join(out, "uconv.b5")))
        if "utf8" in files:
            rows.append(("uconv GBK to UTF-8", "dd copy gb", ["uconv", "-f", "gbk", "-t", "utf-8", files["gb"]],
                         os.path.join(out, "uconv.utf8")))
            rows.append(("uconv UTF-8 to GB", "dd copy utf8",
                         ["uconv", "-f", "utf-8", "-t", "gb2312", "--to-callback", "substitute", files["utf8"]],
                         os.path.join(out, "uconv.gb")))
    small = os.path.join(corpus, "small")
    if os.path.isdir(small):
        names = sorted(os.path.join(small, n) for n in os.listdir(small))
        rows.append(("cp 10000 small", "cp 10000 small", ["cp"] + names + [os.path.join(out, "small")], None))
        rows.append(("hanswap 10000 small", "cp 10000 small",
                     [hanswap, "-v", "-hz", os.path.join(small, "*"), os.path.join(out, "small")], None))
    return rows


def with_output(argv, stdout_path, pin):
    """The command line to time: a command that writes to standard output
    gets it from a shell that opens (and empties) the file and then becomes
    the command, so that, as for dd and hanswap, opening, emptying and
    closing the output are part of its time."""
    if stdout_path:
        argv = ["sh", "-c", 'out=$1; shift; exec "$@" > "$out"', "sh", stdout_path] + argv
    if pin:
        argv = ["taskset", "-c", pin] + argv
    return argv


def run(argv, stdout_path, pin):
    start = time.perf_counter()
    child = subprocess.Popen(with_output(argv, stdout_path, pin), stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    child.returncode = status
    return wall, usage.ru_utime + usage.ru_stime


def peak_memory(argv, stdout_path, pin):
    """Peak resident memory in KiB, from /usr/bin/time: a child of this
    interpreter would report the interpreter's own size from before exec."""
    report = subprocess.run(["/usr/bin/time", "-f", "%M"] + with_output(argv, stdout_path, pin),
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE).stderr
    return int(report.split()[-1])


def start_busy_loops():
    loops = []
    for _ in range(os.cpu_count() or 1):
        loops.append(subprocess.Popen(["sh", "-c", "while :; do :; done"]))
    return loops


def stop_busy_loops(loops):
    for loop in loops:
        loop.kill()
    for loop in loops:
        loop.wait()


def measure(rows, rounds, pin):
    samples = {name: [] for name, *_ in rows}
    memory = {name: peak_memory(argv, stdout_path, pin) for name, _, argv, stdout_path in rows}
    for _ in range(rounds):
        for name, _, argv, stdout_path in rows:
            samples[name].append(run(argv, stdout_path, pin))
    return samples, memory


def report(rows, samples, memory, title):
    print(title)
    print("%-20s %9s %7s %9s %7s %9s" % ("command", "wall s", "x copy", "cpu s", "x copy", "peak KiB"))
    ratios = {}
    for name, base, *_ in rows:
        mine, theirs = samples[name], samples[base]
        wall_ratio = statistics.median(a[0] / b[0] for a, b in zip(mine, theirs))
        cpu_ratio = statistics.median(a[1] / b[1] if b[1] > 0 else float("nan") for a, b in zip(mine, theirs))
        ratios[name] = (wall_ratio, cpu_ratio)
        print("%-20s %9.3f %7.2f %9.3f %7.2f %9d" % (
            name, statistics.median(s[0] for s in mine), wall_ratio,
            statistics.median(s[1] for s in mine), cpu_ratio, memory[name]))
    print()
    sys.stdout.flush()
    return ratios


def main():
    # Ended from outside, the busy loops are still stopped (finally below).
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    hanswap, corpus, out, rounds, shape = sys.argv[1:6]
    modes = sys.argv[6:] or ["idle"]
    os.makedirs(os.path.join(out, "small"), exist_ok=True)
    rows = commands(os.path.abspath(hanswap), corpus, out, shape)
    print("%s corpus, %s rounds, outputs in %s, %d processors" % (shape, rounds, out, os.cpu_count()))
    idle = None
    for mode in modes:
        pin = {"pin1": "0", "pin2": "0,1"}.get(mode)
        loops = start_busy_loops() if mode == "busy" else []
        try:
            samples, memory = measure(rows, int(rounds), pin)
        finally:
            stop_busy_loops(loops)
        title = {"idle": "idle", "busy": "busy (a busy loop on every processor)",
                 "pin1": "pinned to one processor (taskset -c 0)",
                 "pin2": "pinned to two processors (taskset -c 0,1)"}[mode]
        ratios = report(rows, samples, memory, title)
        if mode == "idle":
            idle = ratios
        elif mode == "busy" and idle:
            print("busy wall ratio over idle wall ratio:")
            for name in ratios:
                if not name.startswith(("dd ", "cp ")):
                    print("  %-20s %5.2f" % (name, ratios[name][0] / idle[name][0]))
            print()


if __name__ == "__main__":
    main()
