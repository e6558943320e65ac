#!/usr/bin/env python3
"""Writes the seed corpus of each fuzz target into fuzz/corpus/<target>/.

The seeds are the edge cases of each module, written out by hand below, and
the sample files of examples/. Run it again after changing a case; the
files it writes are committed.
"""
import os
import shutil
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLES = os.path.join(HERE, "..", "examples")

LF = b"\n"


def examples():
    seeds = {}
    for name in sorted(os.listdir(EXAMPLES)):
        with open(os.path.join(EXAMPLES, name), "rb") as f:
            seeds["example_" + name.replace(".", "_")] = f.read()
    return seeds


def convert_seeds():
    s = {
        "plain_line": b"abc" + LF,
        "hz_passage": b"~{<!~}" + LF,
        "hz_double_tilde": b"a~~b" + LF,
        "tilde_before_lf": b"a~" + LF + b"b" + LF,
        "stray_close": b"x~}y~xz" + LF,
        "tilde_lf_in_passage": b"~{<!~" + LF + b"=!~}" + LF,
        "tilde_other_in_passage": b"~{<!~x=!~~~}" + LF,
        "unclosed_passage": b"~{<!" + LF + b"ab",
        "unclosed_passage_close": b"~{<!" + LF + b"~}x" + LF,
        "tilde_lead_in_passage": b"~{<!~\xb0\xa1<!~}" + LF,
        "eight_bit_and_0x80": b"\xb0\xa1\x80a" + LF,
        "pending_tilde_at_end": b"ab~",
        "pending_lead_at_end": b"~{<!~}\xb0",
        "zero_byte": b"a\x00bc" + LF + b"d" + LF,
        "tilde_brace_across_pieces": b"a" * 1022 + b"~{<!~}" + LF,
        "lead_across_pieces": b"a" * 1022 + b"\xb0\xa1x" + LF,
        "gb_run": b"a\xb0\xa1b" + LF,
        "gb_run_no_lf": b"\xb0\xa1\xb0",
        "gb_tildes": b"a~b~~c~}d~" + LF,
        "lone_tilde": b"~",
        "passage_copied": b"~{ab~~c~xd~}e" + LF,
        "eight_bit_in_passage": b"~{\xb0\xa1~}\xb0\xa1" + LF,
        "run_tilde_lf": b"\xb0\xa1~" + LF,
        "run_tildes": b"\xb0\xa1~~\xb0\xa1~\xb0\xa1" + LF,
        "tilde_then_lead": b"~\xb0\xa1" + LF,
        "passage_inside_run": b"\xb0\xa1~{<!~}" + LF,
        "space_closes_run": b"\xb0\xa1 \xb0\xa1" + LF,
        "lf_as_trail": b"\xb0" + LF + LF,
        "run_cr": b"\xb0\xa1\r" + LF,
        "big5_low_trails": b"\xa4\xa4~{<!~}~~" + LF + b"\xa4@\xa5~\xa6{" + LF,
        "costliest_encoding": b"\xb0\xa1a" * 341 + LF,
        "costliest_encoding_tildes": b"\xb0\xa1~" * 341 + LF,
        "tilde_between_characters": b"\xd6\xd0~\xce\xc4\xd6\xd0~~\xce\xc4" + LF,
        "tilde_pair_before_brace": b"~~{x~}~~~{<!~}" + LF,
        "four_byte_forms": b"a\x81\x30\x84\x36\xb0\xa1\x81\x36\xa6\x31\x95\x32\x82\x36" + LF,
        "four_byte_forms_cut": b"\x81\x30~\x81\x30\x81" + LF + b"\x85\x30\x81\x30\x81\x30\x81\x30",
        "four_byte_form_zero": b"\x81\x36\x00zz" + LF + b"\xa6\x31" + LF,
        "four_byte_across_pieces": b"a" * 1021 + b"\x81\x36\xa6\x31" + LF,
    }
    s.update(examples())
    return s


def detect_seeds():
    s = {
        "empty": b"",
        "ascii": b"hello" + LF + b"world" + LF,
        "close_on_third_line": b"a" + LF + b"\xb0\xa1" + LF + b"~}" + LF,
        "many_leads_then_shift": b"\xb0\xa1" * 150 + LF + b"~{" + LF,
        "gb_spaces": b"\xa1\xa1\xb0\xa1" + LF,
        "big5_trails": b"\xa4@\xa5~" + LF,
        "big5_two_spaces": b"\xa1@\xa1@\xa1\xa1\xa4@" + LF,
        "gb_two_spaces": b"\xa1@\xa1\xa1\xa1\xa1\xa4@" + LF,
        "lead_before_lf": b"a\xb0" + LF + b"b" + LF,
        "lead_at_end": b"abc\xb0",
        "lead_at_piece_end": b"a" * 1022 + b"\xa4@" + LF,
        "zero_byte": b"a\x00~{" + LF + b"\xa4@" + LF,
        "shift_across_pieces": b"a" * 1022 + b"~{" + LF,
        "quoted_shift": b"\xb0\xa1 say ~{ " + LF,
        "257_leads_then_shift": b"\xb0\xa1" * 128 + LF + b"\xa4@" * 129 + LF + b"~{" + LF,
        "utf8": "中文测试：简体字。".encode("utf-8") + LF,
        "utf8_shift": "中文 ~{ ".encode("utf-8") + LF,
        "utf8_across_pieces": b"a" * 1022 + "中".encode("utf-8") + LF,
        "utf8_cut_at_end": "中文".encode("utf-8")[:-1],
        "utf8_surrogate": "中".encode("utf-8") + b"\xed\xa0\x80" + LF,
        "utf8_mark": b"\xef\xbb\xbf~{" + LF,
        "utf16_mark": "\ufeff中文\n".encode("utf-16-le"),
        "gb_like_utf8_start": b"\xe4\xb8\xb0\xa1" + LF,
    }
    s.update(examples())
    return s


def text_file_case(contents, flags=0, align=0, schedule=()):
    """flags, align, entry count, two-byte entries, then the contents."""
    head = bytes([flags, align, len(schedule)])
    return head + b"".join(struct.pack(">H", e) for e in schedule) + contents


REWIND = 0xF000
STARVE, PAD_IN, PAD_OUT = 1, 2, 4


def text_file_seeds():
    small = [1, 2, 7, 1023]  # line buffers of 1 to 1023 bytes (entry + 1)
    return {
        "crlf_lines": text_file_case(b"ab\r\ncd\r\n", schedule=[0, 2, REWIND, 9]),
        "lf_lines": text_file_case(b"ab\ncd\n"),
        "lone_cr": text_file_case(b"a\rb\r\r\nc\r"),
        "ctrl_z_middle": text_file_case(b"ab\x1acd\r\n", schedule=[1, 1, REWIND, 1023]),
        "ctrl_z_first": text_file_case(b"\x1aabc"),
        "cr_before_ctrl_z": text_file_case(b"a\r\x1a\n"),
        "empty": text_file_case(b""),
        "no_last_lf": text_file_case(b"one\ntwo"),
        "line_1022": text_file_case(b"x" * 1022 + b"\n"),
        "line_1023": text_file_case(b"x" * 1023 + b"\r\n"),
        "zero_byte": text_file_case(b"a\x00b\r\n", schedule=small),
        "crlf_at_fill_end": text_file_case(b"\r\nab", flags=PAD_IN, align=0),
        "cr_at_fill_end": text_file_case(b"\rx\n", flags=PAD_IN, align=0),
        "cr_ctrl_z_at_fill_end": text_file_case(b"\r\x1a", flags=PAD_IN, align=0),
        "cr_last_byte_at_fill_end": text_file_case(b"\r", flags=PAD_IN, align=0),
        "cr_cr_lf_at_fill_end": text_file_case(b"a\r\r\nb", flags=PAD_IN, align=1),
        "lf_at_write_out": text_file_case(b"\nab\r\n", flags=PAD_OUT, align=0),
        "lf_after_write_out": text_file_case(b"a\nb", flags=PAD_OUT, align=0),
        "starved": text_file_case(b"ab\r\n" * 20 + b"\r" + b"c" * 62 + b"\r\n\x1a", flags=STARVE,
                                  schedule=[5, 63, REWIND, 0, 200]),
        "starved_writes": text_file_case(b"x" * 63 + b"\n\n" + b"y" * 62 + b"\r\n", flags=STARVE,
                                         schedule=[63, 1, 0, 64]),
    }


def key_decoder_seeds():
    esc = b"\x1b"
    idle = b"\xf0"  # "no more bytes" in the target's second pass
    return {
        "letters": b"yYnN\r\x7f\x08\t \x03",
        "esc_alone": esc + idle + b"y",
        "esc_esc": esc + esc + b"[A",
        "up": esc + b"[A",
        "ctrl_up": esc + b"[1;5A",
        "keypad_up": esc + b"OA",
        "f1": esc + b"OP",
        "shift_f6": esc + b"[17;2~",
        "f12": esc + b"[24~",
        "alt_f1": esc + b"[1;3P",
        "linux_f1": esc + b"[[A",
        "rxvt": esc + b"[2$" + esc + b"[3^" + esc + b"Oa" + esc + b"[a",
        "shift_tab": esc + b"[Z",
        "alt_letter": esc + b"x" + esc + b"\x00",
        "alt_bracket": esc + b"[" + idle + esc + b"O" + idle,
        "long_parameters": esc + b"[" + b"1;" * 12 + b"A" + b"q",
        "broken_sequence": esc + b"[1\x05" + esc + b"[ A" + esc + b"[1\x80",
        "keypad_application": esc + b"Op" + esc + b"OM" + esc + b"Oj",
        "high_bytes": b"\x80\xe0\xff\x00",
    }


def command_line_seeds():
    def argv(*args):
        return b"\x00".join(args)

    return {
        "help": argv(b"-h", b"a", b"b", b"c"),
        "question": argv(b"-?"),
        "two_encodings": argv(b"-gb", b"-b5", b"in"),
        "unknown_option": argv(b"-x", b"in"),
        "three_inputs": argv(b"a", b"b", b"c"),
        "upper_case_option": argv(b"-HZ", b"in"),
        "bare_dash": argv(b"-", b"in"),
        "slash_option": argv(b"/p", b"/tmp/x.gb"),
        "all_options": argv(b"-v", b"-p", b"-hz", b"dir/*.gb", b"out"),
        "upper_extension": argv(b"in/dir/Letter.GB"),
        "two_dots": argv(b"a.b.Big5"),
        "trailing_dot": argv(b"notes."),
        "leading_dot": argv(b".gb"),
        "no_extension": argv(b"README"),
        "slash_first": argv(b"/x", b"./"),
        "high_bytes": argv(b"\xb0\xa1.B5", b"\xff/\xfe.hZ"),
        "empty_argument": argv(b"", b"x"),
        "utf8_target": argv(b"-u8", b"mail/*.hz", b"out.utf8"),
        "utf8_source": argv(b"-gb", b"page.U8"),
        "tree_and_jobs": argv(b"-r", b"-j8", b"-u8", b"archive", b"out/"),
        "bad_jobs": argv(b"-j017", b"-j0", b"a"),
        "line_ends_and_mark": argv(b"-lf", b"-crlf", b"-bom", b"-u8", b"a.gb"),
        "long_options": argv(b"--help", b"--version", b"--Version"),
        "pipe": argv(b"-c", b"-fgb", b"-fb5", b"-u8", b"-", b"out/"),
    }

def every_pair_seeds():
    # The first byte picks the pair (its remainder by 12, in the order
    # HZ GB BIG5 UTF-8 as source, each to the other three), CR LF (the next
    # bit) and the span size (the rest).
    def pick(pair, crlf=0, span=0):
        return bytes([pair + 12 * crlf + 24 * span])
    return {
        "hz_to_gb_passages": pick(0) + b"~{<!~}~~a~" + LF + b"~{\xb0\xa1~x",
        "hz_to_big5_forms": pick(1, 1, 1) + b"\x81\x30\x84\x36~{<!" + LF + b"\x81\x30\x81",
        "gb_to_hz_copied": pick(3, 0, 2) + b"\xb0\xa1~{ab~~c~}\x80~\xb0",
        "gb_to_big5_forms": pick(4, 1, 3) + b"\x81\x36\xa6\x31\xbd\x9b\x81\x30~" + LF,
        "gb_to_utf8_lead_tilde": pick(5, 0, 4) + b"\x81~{<!~}\xff\x80\x81\x30\x81",
        "big5_to_hz_marks": pick(6, 1, 0) + b"\x88\x62\xc7\x40\xa4\x40~" + LF + b"\xa4",
        "big5_to_gb_hkscs": pick(7, 0, 5) + b"\x87\x45\x96\xf5\xf9\xd6\xa3\xe1\x00x" + LF + b"\xa4\xa4",
        "big5_to_utf8_marks": pick(8, 1, 6) + b"\x88\x62\x88\xa5\x87\x45~{\x30",
        "utf8_to_hz_bom": pick(9, 1, 7) + b"\xef\xbb\xbf~\xe4\xb8\xad\xc0\xaf" + LF,
        "utf8_to_gb_cut": pick(10, 0, 8) + b"\xe4\xb8\xf0\x9f\x98\x80\xed\xa0\x80",
        "utf8_to_big5_zero": pick(11, 1, 9) + b"a\x00b" + LF + b"\xef\xbb\xbf\xe7\xb6\x93",
    }


def write_corpus(target, seeds):
    folder = os.path.join(HERE, "corpus", target)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


def main():
    write_corpus("fuzz_convert", convert_seeds())
    write_corpus("fuzz_every_pair", every_pair_seeds())
    write_corpus("fuzz_detect", detect_seeds())
    write_corpus("fuzz_text_file", text_file_seeds())
    write_corpus("fuzz_key_decoder", key_decoder_seeds())
    write_corpus("fuzz_command_line", command_line_seeds())


if __name__ == "__main__":
    main()
