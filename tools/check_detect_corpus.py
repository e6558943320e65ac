#!/usr/bin/env python3
"""Runs the detector of a built hanswap over real Chinese text: GB2312 and
BIG5 must still be taken for what they are, UTF-8 must be left alone.

    python3 tools/check_detect_corpus.py [--binary build/hanswap] [DIR ...]

The text is the UTF-8 files found in the DIRs (default: the zh_CN and zh_TW
man pages as installed by Debian's manpages-zh, gzip or not):
  - GB2312 and BIG5 made from them with `iconv -c` (zh_CN pages to GB2312,
    zh_TW pages and OpenCC's s2tw of the zh_CN pages to BIG5), cut into
    pieces of 1 KiB wherever the cut falls: every piece that holds a byte
    at or above 0x80 must be converted, as it was before UTF-8 was detected;
  - the UTF-8 files themselves and OpenCC's output: each must be skipped.
The files are given names without an extension, so that their content
decides. Needs iconv and, for the OpenCC part, opencc (skipped when
missing). Exits with 1 when any file is decided otherwise.
"""
import argparse
import glob
import gzip
import os
import shutil
import subprocess
import sys
import tempfile

REPO_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MAN_DIRS = ['/usr/share/man/zh_CN', '/usr/share/man/zh_TW']
PIECE = 1024


def utf8_files(directory):
    """(name, UTF-8 bytes) of every file below directory that decodes as UTF-8."""
    found = []
    for path in sorted(glob.glob(os.path.join(directory, '**', '*'), recursive=True)):
        if not os.path.isfile(path):
            continue
        with open(path, 'rb') as f:
            data = f.read()
        if path.endswith('.gz'):
            data = gzip.decompress(data)
        try:
            data.decode('utf-8')
        except UnicodeDecodeError:
            continue
        if any(b >= 0x80 for b in data):
            found.append((os.path.relpath(path, directory), data))
    return found


def run(command, data):
    return subprocess.run(command, input=data, capture_output=True, check=False).stdout


def decide(binary, work, files):
    """Writes the files into work/in under numbered names and converts them
    all in one run; gives the set of names that got an output."""
    inputs, outputs = os.path.join(work, 'in'), os.path.join(work, 'out')
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(inputs)
    os.makedirs(outputs)
    for number, data in enumerate(files):
        with open(os.path.join(inputs, f'f{number:06d}'), 'wb') as f:
            f.write(data)
    subprocess.run([binary, '-v', os.path.join(inputs, '*'), outputs], check=True)
    return {os.path.splitext(name)[0] for name in os.listdir(outputs)}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('--binary', default=os.path.join(REPO_DIR, 'build', 'hanswap'))
    parser.add_argument('dirs', nargs='*', default=MAN_DIRS)
    args = parser.parse_args()

    simplified, traditional = [], []
    for directory in args.dirs:
        files = utf8_files(directory)
        (traditional if 'TW' in directory or 'HK' in directory else simplified).extend(files)
    if not simplified and not traditional:
        sys.exit('check_detect_corpus: no UTF-8 Chinese text found in ' + ' '.join(args.dirs))
    opencc = shutil.which('opencc')
    converted = [run([opencc, '-c', 's2tw.json'], data) for _, data in simplified] if opencc else []

    gb = [run(['iconv', '-c', '-f', 'UTF-8', '-t', 'GB2312'], data) for _, data in simplified]
    big5 = [run(['iconv', '-c', '-f', 'UTF-8', '-t', 'BIG5'], data)
            for data in [d for _, d in traditional] + converted]
    utf8 = [data for _, data in simplified + traditional] + converted

    failed = False
    with tempfile.TemporaryDirectory() as work:
        for title, texts in (('GB2312', gb), ('BIG5', big5)):
            pieces = [text[at:at + PIECE] for text in texts for at in range(0, len(text), PIECE)]
            eight_bit = [p for p in pieces if any(b >= 0x80 for b in p)]
            got_output = decide(args.binary, os.path.join(work, title), eight_bit)
            missed = len(eight_bit) - len(got_output)
            print(f'{title}: {len(texts)} files, {sum(map(len, texts))} bytes, {len(eight_bit)} pieces '
                  f'of 1 KiB with eight-bit bytes: {len(got_output)} converted, {missed} skipped')
            failed |= missed != 0
        got_output = decide(args.binary, os.path.join(work, 'UTF-8'), utf8)
        print(f'UTF-8: {len(utf8)} files ({len(simplified)} zh_CN, {len(traditional)} zh_TW, '
              f'{len(converted)} from OpenCC): {len(utf8) - len(got_output)} skipped, '
              f'{len(got_output)} converted')
        failed |= len(got_output) != 0
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
