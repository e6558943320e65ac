#!/usr/bin/env python3
"""Writes the sample files in examples/ from the texts below.

GB2312 and BIG5 bytes come from Python's codecs; the HZ sample is made here
by putting every run of GB2312 characters between "~{" and "~}" with the high
bit of both bytes cleared, and doubling each "~".

    python3 tools/make_examples.py
"""
import os

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples")

LETTER_GB = """\
各位朋友：
    这是一封用国标码（GB2312）写的信。我们的档案里有很多旧的新闻和邮件，
今天把它们转换成大五码，简体字会变成繁体字，标点符号也会保留。
    Plain ASCII stays as it is: hanswap 1.0, a ~ tilde, 100%.
此致
敬礼
"""

NEWS_HZ = """\
新闻简报
    中国的铁路网继续发展，新的车站今年开门。
    This line is ASCII only; the next mixes both: 天气 fine.
"""

NOTICE_B5 = """\
通知
    這是一份用大五碼（BIG5）寫的通知。歡迎使用轉換程式，
請把檔案放在同一個目錄裡，然後執行轉換。
    Questions: write to the archive group.
"""

MEMO = """\
备忘录：这个文件没有扩展名，程序根据内容判断它的编码。
"""


def hz_encode(text):
    out = bytearray()
    in_run = False
    for ch in text:
        if ch == "\n" or ord(ch) < 0x80:
            if in_run:
                out += b"~}"
                in_run = False
            out += b"~~" if ch == "~" else ch.encode("ascii")
            continue
        code = ch.encode("gb2312")
        if not in_run:
            out += b"~{"
            in_run = True
        out += bytes(b & 0x7F for b in code)
    if in_run:
        out += b"~}"
    return bytes(out)


def write(name, data):
    with open(os.path.join(ROOT, name), "wb") as f:
        f.write(data.replace(b"\n", b"\r\n"))


def main():
    os.makedirs(ROOT, exist_ok=True)
    write("letter.gb", LETTER_GB.encode("gb2312"))
    write("news.hz", hz_encode(NEWS_HZ))
    write("notice.b5", NOTICE_B5.encode("big5"))
    write("memo", MEMO.encode("gb2312"))


if __name__ == "__main__":
    main()
