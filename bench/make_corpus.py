#!/usr/bin/env python3
"""Generates large benchmark inputs in each encoding.

    python3 bench/make_corpus.py OUT_DIR [MIB]

Writes OUT_DIR/gb.gb (GB2312), OUT_DIR/big5.b5 (BIG5) and OUT_DIR/hz.hz (HZ),
each about MIB mebibytes (default 128), plus OUT_DIR/small/ with 10,000 small
GB2312 files. The text is generated: lines of hanzi, full-width punctuation,
ASCII words and numbers, with CR LF line ends; the HZ file mixes ASCII lines
with HZ passages and doubled tildes. A fixed seed makes every run the same.
"""
import os
import random
import sys

SEED = 2026
BLOCK_BYTES = 4 << 20  # distinct text; the file repeats it


def gb2312_hanzi():
    chars = []
    for lead in range(0xB0, 0xF8):
        for trail in range(0xA1, 0xFF):
            try:
                chars.append(bytes([lead, trail]).decode("gb2312"))
            except UnicodeDecodeError:
                pass
    return chars


def big5_hanzi():
    chars = []
    for lead in range(0xA4, 0xC7):
        for trail in list(range(0x40, 0x7F)) + list(range(0xA1, 0xFF)):
            if lead == 0xC6 and trail > 0x7E:
                continue
            try:
                chars.append(bytes([lead, trail]).decode("big5"))
            except UnicodeDecodeError:
                pass
    return chars


PUNCTUATION = "，。、；：？！“”（）《》—…"
WORDS = ["hanswap", "archive", "news", "mail", "2026", "GB2312", "BIG5", "HZ", "ok", "x86"]


def make_line(rng, hanzi, punctuation):
    parts = []
    width = rng.randint(20, 70)
    while width > 0:
        kind = rng.random()
        if kind < 0.75:
            n = rng.randint(2, 12)
            parts.append("".join(rng.choice(hanzi) for _ in range(n)))
            width -= n
        elif kind < 0.9:
            parts.append(rng.choice(punctuation))
            width -= 1
        else:
            parts.append(" " + rng.choice(WORDS) + " ")
            width -= 3
    return "".join(parts)


def block(rng, hanzi, punctuation, encoding):
    lines = []
    size = 0
    while size < BLOCK_BYTES:
        line = make_line(rng, hanzi, punctuation).encode(encoding, errors="ignore")
        lines.append(line)
        size += len(line) + 2
    return b"\r\n".join(lines) + b"\r\n"


def hz_line(gb_line):
    """GB2312 bytes of one line to HZ: runs of characters in ~{ ~}, ~ doubled."""
    out = bytearray()
    i = 0
    in_run = False
    while i < len(gb_line):
        b = gb_line[i]
        if b >= 0xA1 and i + 1 < len(gb_line):
            if not in_run:
                out += b"~{"
                in_run = True
            out += bytes([b & 0x7F, gb_line[i + 1] & 0x7F])
            i += 2
            continue
        if in_run:
            out += b"~}"
            in_run = False
        out += b"~~" if b == 0x7E else bytes([b])
        i += 1
    if in_run:
        out += b"~}"
    return bytes(out)


def write_repeated(path, data, total):
    with open(path, "wb") as f:
        written = 0
        while written < total:
            f.write(data)
            written += len(data)


def main():
    out_dir = sys.argv[1]
    mib = int(sys.argv[2]) if len(sys.argv) > 2 else 128
    total = mib << 20
    os.makedirs(out_dir, exist_ok=True)
    rng = random.Random(SEED)

    gb_chars = gb2312_hanzi()
    gb = block(rng, gb_chars, PUNCTUATION, "gb2312")
    write_repeated(os.path.join(out_dir, "gb.gb"), gb, total)

    b5 = block(rng, big5_hanzi(), "，。、；：？！（）—…", "big5")
    write_repeated(os.path.join(out_dir, "big5.b5"), b5, total)

    hz = b"\r\n".join(hz_line(line) + (b" ~ ok" if n % 7 == 0 else b"")
                      for n, line in enumerate(gb.split(b"\r\n")))
    write_repeated(os.path.join(out_dir, "hz.hz"), hz, total)

    small = os.path.join(out_dir, "small")
    os.makedirs(small, exist_ok=True)
    for n in range(10000):
        start = rng.randrange(0, len(gb) - 8192) & ~1
        chunk = gb[start:start + rng.randint(1024, 6144)]
        chunk = chunk[chunk.find(b"\r\n") + 2:]  # start on a line boundary
        with open(os.path.join(small, "f%05d.gb" % n), "wb") as f:
            f.write(chunk)


if __name__ == "__main__":
    main()
