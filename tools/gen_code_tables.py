#!/usr/bin/env python3
"""Generates engine/code_tables_data.h, the two constant code tables
gb_to_big5_table and big5_to_gb_table; engine/utf8_tables_data.h, the
tables between the double-byte sets (GBK, GB18030, BIG5 with cp950 and
Big5-HKSCS) and Unicode; engine/exchange_data.h, the counterparts of the
characters beyond the code tables; engine/code_tables_beyond_data.h, the
converter's flat-table cells beyond the code tables; and
engine/four_byte_tables_data.h, the code points and exchanged codes of
GB18030's four-byte forms of the Basic Multilingual Plane: all from the
character data in tools/data/.

  python3 tools/gen_code_tables.py            write the five headers
  python3 tools/gen_code_tables.py --check    regenerate into temporary files and fail
                                              if one differs from the committed one
  python3 tools/gen_code_tables.py --stats    print what each table is made of
  python3 tools/gen_code_tables.py --refresh  rebuild tools/data/ from the installed
                                              packages (python3's codecs, opencc_dict
                                              with libopencc-data, unicode-data)

The default and --check modes read tools/data/ only. The build never runs this
script: the generated file is committed.

How a cell is chosen (GB2312 to BIG5):
  symbols, rows 0xA1-0xA9: the same symbol where BIG5 holds it (SAME_SYMBOL
  names the two symbols the sets write with different characters), else by
  the fixed row rules (below): a look-alike or 0xA140; every empty position 0xA140;
  hanzi: the fixed cells first, then OpenCC's first traditional candidate that
  BIG5 holds (in its Taiwan form if OpenCC names one and BIG5 holds it), then
  Unihan's traditional variants the same way, then the character itself if
  BIG5 holds it, then its own Taiwan form (OpenCC's TWVariants, for a
  character that STCharacters leaves as it is) if BIG5 holds that, else 0xA140.
BIG5 to GB2312:
  every cell 0xA1A1; then the inverse of gb_to_big5_table: where two GB2312
  codes share a BIG5 code, the one that is the same symbol wins, else the
  lower code; then each look-alike of the row rules that no GB2312 code
  reaches any more goes back to the lowest symbol it stands for, so that no
  BIG5 symbol is lost;
  then every BIG5 character still unfilled that GB2312 holds: the same
  character, else OpenCC's first simplified candidate that GB2312 holds, else
  Unihan's simplified variants; the fixed cells of this step first.
The UTF-8 tables: see the section "The UTF-8 tables" below; the exchange
beyond the code tables: the section after it.
"""

import argparse
import bz2
import difflib
import os
import subprocess
import sys
import tempfile
import unicodedata

TOOLS_DIR = os.path.dirname(os.path.abspath(__file__))
REPO_DIR = os.path.dirname(TOOLS_DIR)
DATA_DIR = os.path.join(TOOLS_DIR, 'data')
OUTPUT_PATH = os.path.join(REPO_DIR, 'engine', 'code_tables_data.h')
REGENERATE_COMMAND = 'python3 tools/gen_code_tables.py'

BIG5_SPACE = 0xA140
GB_SPACE = 0xA1A1

GB_LEADS = range(0xA1, 0xF8)
GB_TRAILS = range(0xA1, 0xFF)
BIG5_LEADS = list(range(0xA1, 0xC7)) + list(range(0xC9, 0xFA))
BIG5_TRAILS = list(range(0x40, 0x7F)) + list(range(0xA1, 0xFF))

# Positions the BIG5 table indexes but that hold no BIG5 character of ours
# (vendor additions): never a target, always 0xA1A1.
BIG5_EXCLUDED = [(0xA3C0, 0xA3FE), (0xC6A1, 0xC6FE), (0xF9D6, 0xF9FE)]

# ---------------------------------------------------------------------------
# Symbol rows 0xA1-0xA9 of gb_to_big5.

# Symbols that the two sets write with different characters: GB2312's
# katakana middle dot and full-width yen sign are BIG5's middle dot and yen
# sign. Any other symbol is the same symbol only as the same character.
SAME_SYMBOL = {'\u30FB': '\u00B7', '\uFFE5': '\u00A5'}  # ・ ·, ￥ ¥

# The fixed row rules, which apply where BIG5 lacks the same symbol.

# Symbols that take a BIG5 symbol of like shape where BIG5 lacks them. BIG5
# holds eight of them (・ ˉ ； ＿ ｛ ｜ ｝ ￣), which take the same symbol;
# big5_to_gb still brings their look-alikes back to them.
LOOK_ALIKES = {
    0xA1A4: 0xA14F, 0xA1A5: 0xA1C2, 0xA1A7: 0xA14C, 0xA1AA: 0xA277,
    0xA1AB: 0xA1E3, 0xA1AC: 0xA1FC, 0xA1C3: 0xA14A, 0xA1C4: 0xA34E,
    0xA1C6: 0xA355, 0xA1C7: 0xA353, 0xA1D1: 0xA1F3, 0xA1D6: 0xA1DC,
    0xA1DC: 0xA1D8, 0xA1DD: 0xA1D9, 0xA1E5: 0xA1AA, 0xA1E9: 0xA246,
    0xA1EA: 0xA247, 0xA1FE: 0xA2A4, 0xA3A2: 0xA1A9, 0xA3A7: 0xA1AC,
    0xA3BB: 0xA151, 0xA3DB: 0xA1A3, 0xA3DD: 0xA1A4, 0xA3DE: 0xA173,
    0xA3DF: 0xA15A, 0xA3E0: 0xA1AB, 0xA3FB: 0xA1A1, 0xA3FC: 0xA157,
    0xA3FD: 0xA1A2, 0xA3FE: 0xA1C2,
}

# Symbols of rows 0xA1 and 0xA3 without counterpart where BIG5 lacks them
# (BIG5 holds four of them, ˇ ⊥ ∥ ￥, which therefore take the same symbol).
SYMBOLS_WITHOUT_COUNTERPART = {
    0xA1A6, 0xA1A9, 0xA1BC, 0xA1BD, 0xA1C5, 0xA1CA, 0xA1CB, 0xA1CD, 0xA1CE,
    0xA1D0, 0xA1D5, 0xA1D7, 0xA1D8, 0xA1DA, 0xA1DB, 0xA1E8, 0xA1EB, 0xA1ED,
    0xA3A4,
}

# Runs of symbols that map in order: (first GB code, last GB code, first BIG5 code).
SYMBOL_RUNS = [
    (0xA2F1, 0xA2FA, 0xA2B9),  # Roman numerals Ⅰ-Ⅹ
    (0xA3B0, 0xA3B9, 0xA2AF),  # full-width digits
    (0xA3C1, 0xA3DA, 0xA2CF),  # Ａ-Ｚ
    (0xA3E1, 0xA3F6, 0xA2E9),  # ａ-ｖ
    (0xA3F7, 0xA3FA, 0xA340),  # ｗ-ｚ
    (0xA6A1, 0xA6B8, 0xA344),  # Α-Ω
    (0xA6C1, 0xA6D8, 0xA35C),  # α-ω
    (0xA8C5, 0xA8CF, 0xA374),  # ㄅ-ㄏ
    (0xA8D0, 0xA8E9, 0xA3A1),  # ㄐ-ㄩ
]

# The eleven light box-drawing lines, the only cells of row 0xA9 that map.
LIGHT_LINES = {
    0xA9A4: 0xA277, 0xA9A6: 0xA278, 0xA9B0: 0xA27A, 0xA9B4: 0xA27B,
    0xA9B8: 0xA27C, 0xA9BC: 0xA27D, 0xA9C0: 0xA275, 0xA9C8: 0xA274,
    0xA9D0: 0xA273, 0xA9D8: 0xA272, 0xA9E0: 0xA271,
}

# Rows whose other cells all hold 0xA140: numbers (beyond the Roman numerals),
# kana, Cyrillic, pinyin, box drawing (beyond the light lines).
ROWS_BY_RULE_ONLY = {0xA2, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9}

# Cells the symbol rules must produce; a check on the rules and the data.
EXPECTED_SYMBOL_CELLS = {
    0xA1A1: 0xA140, 0xA1A2: 0xA142, 0xA1A3: 0xA143,
    0xA3AF: 0xA1FE, 0xA3DC: 0xA240,  # BIG5 holds ／ and ＼ twice: the first code
}

# ---------------------------------------------------------------------------
# Hanzi cells of gb_to_big5 fixed ahead of the data: where the data's first
# choice is not the one this program makes, and the cells it relies on.
FIXED_HANZI = {
    0xB0A1: 0xB0DA,  # 啊
    0xB9FA: 0xB0EA,  # 国 國
    0xC3C5: 0xAAF9,  # 门 門
    0xD2B6: 0xB8AD,  # 叶 葉
    0xB7A2: 0xB56F,  # 发 發
    0xB8B4: 0xB45F,  # 复 復
    0xC0FA: 0xBEFA,  # 历 歷
    0xCAF5: 0xA5BA,  # 术 朮
    0xBAF3: 0xA65A,  # 后 stays 后
    0xB8C9: 0xA47A,  # 干 stays 干
    0xC0EF: 0xA8BD,  # 里 stays 里
    0xCCA8: 0xA578,  # 台 stays 台
    0xB6F9: 0xA8E0,  # 儿 兒
    0xCDF2: 0xB855,  # 万 萬
    0xD3EB: 0xBB50,  # 与 與
    0xC8FE: 0xA454,  # 叁 三
    0xD7C5: 0xB5DB,  # 着 著
    0xC9CA: 0xE161,  # 墒 墑: BIG5 holds the traditional form, but no data source relates them
}

# Hanzi cells the data must produce by itself.
EXPECTED_HANZI = {
    0xD9E0: 0xC9F8,  # 汆, which BIG5 holds
    0xF5DF: 0xBFE5,  # 踹, which BIG5 holds
    0xD9DB: BIG5_SPACE,  # 氽: not 汆, and no traditional form in BIG5
    0xC0FC: BIG5_SPACE,  # 傈: BIG5 holds neither it nor another form
    0xBCEE: 0xC650, 0xBCEF: 0xC650,  # 碱 and 硷 both 鹼
    0xC8FD: 0xA454, 0xD6F8: 0xB5DB,  # 三, 著
}

# ---------------------------------------------------------------------------
# big5_to_gb cells fixed ahead of the data in the step after the inverse.
FIXED_BIG5 = {
    0xBD64: 0xB7B6,  # 範 范
    0xBF76: 0xD6FE,  # 築 筑
    0xC2CE: 0xB3E6,  # 蟲 虫
    0xA970: 0xC4E3,  # 妳 你
    0xC244: 0xF6D9,  # 鮭 鲑
    0xB6B3: 0xD4C6,  # 雲 云
    0xBE76: 0xB7A2,  # 髮 发
    0xA449: 0xB6F9,  # 儿 (GB2312's 儿 goes to 兒)
}

# Cells big5_to_gb must hold when done.
EXPECTED_BIG5 = {
    0xA140: GB_SPACE,
    0xA141: 0xA3AC, 0xA440: 0xD2BB, 0xB0EA: 0xB9FA, 0xB56F: 0xB7A2,
    0xB45F: 0xB8B4, 0xA1A1: 0xA3FB, 0xC941: 0xD8BF, 0xF9FE: GB_SPACE,
    0xC96F: 0xCAA5, 0xC94F: 0xD3EB, 0xC9F3: 0xBBFA, 0xBFE5: 0xF5DF,
    0xA146: 0xA3BB, 0xA150: 0xA1A4, 0xA244: 0xA3A4,  # ；, · as ・, ¥ as ￥
    # BIG5 symbols that a look-alike reaches as well: the same symbol.
    0xA277: 0xA9A4, 0xA34E: 0xA6AB, 0xA353: 0xA6B0, 0xA355: 0xA6B2,
    0xA1FC: 0xA1CE, 0xA1AC: 0xA1E4,
    # Look-alikes that no GB2312 code reaches: the lowest symbol they stand for.
    0xA1C2: 0xA1A5, 0xA14F: 0xA1A4, 0xA151: 0xA3BB, 0xA1A1: 0xA3FB,
    # BIG5 hanzi that two GB2312 codes reach: the lower one.
    0xC650: 0xBCEE, 0xA454: 0xC8FD, 0xB5DB: 0xD6F8, 0xA9F3: 0xD3DA,
}

# ---------------------------------------------------------------------------
# Data files.

GB2312_FILE = 'gb2312.txt'
BIG5_FILE = 'big5.txt'
ST_FILE = 'opencc_STCharacters.txt'
TS_FILE = 'opencc_TSCharacters.txt'
TW_FILE = 'opencc_TWVariants.txt'
UNIHAN_FILE = 'unihan_variants.txt'
# For the UTF-8 tables only.
GBK_FILE = 'gbk.txt'
BIG5_BEYOND_FILE = 'big5_beyond_tables.txt'
CP950_FILE = 'cp950.txt'
BIG5_DUPLICATES_FILE = 'big5_duplicates.txt'
# For reading GB18030 and Big5-HKSCS, and the exchange of their characters.
GB18030_FILE = 'gb18030_beyond_gbk.txt'
GB18030_FOUR_FILE = 'gb18030_four_byte_ranges.txt'
HKSCS_FILE = 'big5hkscs.txt'


def data_lines(name):
    with open(os.path.join(DATA_DIR, name), encoding='utf-8') as f:
        for line in f:
            line = line.rstrip('\n')
            if line and not line.startswith('#'):
                yield line


def read_repertoire(name):
    """code -> character, from lines '0xB0A1<TAB>啊'. The big5 codec gives two
    cells compatibility ideographs (U+FA0C 兀, U+FA0D 嗀); in their canonical
    form they are the characters themselves."""
    chars = {}
    for line in data_lines(name):
        code, char = line.split('\t')
        chars[int(code, 16)] = unicodedata.normalize('NFC', char)
    return chars


def read_opencc(name):
    """character -> candidates in OpenCC's order, from lines 'key<TAB>v1 v2'."""
    table = {}
    for line in data_lines(name):
        key, values = line.split('\t')
        table[key] = values.split(' ')
    return table


def read_unihan():
    """(traditional variants, simplified variants): character -> characters."""
    traditional, simplified = {}, {}
    for line in data_lines(UNIHAN_FILE):
        source, field, values = line.split('\t')
        chars = [chr(int(v[2:].split('<')[0], 16)) for v in values.split(' ')]
        target = traditional if field == 'kTraditionalVariant' else simplified
        target[chr(int(source[2:], 16))] = chars
    return traditional, simplified


class Data:
    def __init__(self):
        self.gb = read_repertoire(GB2312_FILE)
        self.big5 = read_repertoire(BIG5_FILE)
        self.st = read_opencc(ST_FILE)
        self.ts = read_opencc(TS_FILE)
        self.tw = read_opencc(TW_FILE)
        self.unihan_traditional, self.unihan_simplified = read_unihan()
        self.gb_code = {}
        for code in sorted(self.gb):
            self.gb_code.setdefault(self.gb[code], code)
        # Where BIG5 holds a character twice the first code is taken, except
        # that 十 and 卅, which also stand among the symbols, take their code
        # among the hanzi.
        self.big5_code = {}
        for code in sorted(self.big5, key=lambda code: (code < 0xA440, code)):
            self.big5_code.setdefault(self.big5[code], code)
        # The same lookups by symbol: a character of SAME_SYMBOL finds its partner.
        self.gb_symbol_code, self.big5_symbol_code = {}, {}
        for codes, by_symbol in ((self.gb_code, self.gb_symbol_code),
                                 (self.big5_code, self.big5_symbol_code)):
            for char, code in sorted(codes.items(), key=lambda item: item[1]):
                by_symbol.setdefault(symbol_identity(char), code)
        self.tw_standard = {}  # Taiwan form -> the standard forms it stands for
        for standard, forms in self.tw.items():
            for form in forms:
                self.tw_standard.setdefault(form, []).append(standard)
        # Character -> the BIG5 codes of the characters that OpenCC or Unihan
        # simplify to it, for the GB2312 characters the forward data misses.
        self.big5_simplifying_to = {}
        for source in (self.ts, self.unihan_simplified):
            for traditional, simplified in source.items():
                for char in simplified:
                    if traditional in self.big5_code and traditional != char:
                        self.big5_simplifying_to.setdefault(char, set()).add(
                            self.big5_code[traditional])


# ---------------------------------------------------------------------------
# Table building.

def gb_index(code):
    return ((code >> 8) - 0xA1) * 94 + ((code & 0xFF) - 0xA1)


def big5_index(code):
    lead, trail = code >> 8, code & 0xFF
    row = lead - 0xA1 if lead <= 0xC6 else lead - 0xA3
    column = trail - 0x40 if trail <= 0x7E else trail - 0x62
    return row * 157 + column


def gb_codes():
    return [(lead << 8) | trail for lead in GB_LEADS for trail in GB_TRAILS]


def big5_codes():
    return [(lead << 8) | trail for lead in BIG5_LEADS for trail in BIG5_TRAILS]


def big5_indexed(code):
    """Whether big5_to_gb_table has a cell for the code."""
    lead, trail = code >> 8, code & 0xFF
    return lead in BIG5_LEADS and trail in BIG5_TRAILS


def is_excluded_big5(code):
    return any(first <= code <= last for first, last in BIG5_EXCLUDED)


def symbol_identity(char):
    """The symbol a character stands for, the same in both sets."""
    return SAME_SYMBOL.get(char, char)


def same_symbol(char, other_char):
    return other_char is not None and symbol_identity(char) == symbol_identity(other_char)


def symbol_by_rule(code):
    """BIG5 code for a GB2312 symbol (rows 0xA1-0xA9) by the fixed row rules,
    None for the blank, or 'same' where the same symbol in BIG5 is meant."""
    if code == GB_SPACE:
        return None
    if code in LOOK_ALIKES:
        return LOOK_ALIKES[code]
    if code in SYMBOLS_WITHOUT_COUNTERPART:
        return None
    for first, last, target in SYMBOL_RUNS:
        if first <= code <= last:
            return target + (code - first)  # no run crosses a gap in BIG5's trails
    if code in LIGHT_LINES:
        return LIGHT_LINES[code]
    if code >> 8 in ROWS_BY_RULE_ONLY:
        return None
    return 'same'


def traditional_in_big5(data, char):
    """The first traditional form of char, by OpenCC then Unihan, that BIG5
    holds (the Taiwan form where OpenCC names one BIG5 holds), and the source."""
    for source, candidates in (('opencc', data.st.get(char, [])),
                               ('unihan', data.unihan_traditional.get(char, []))):
        for candidate in candidates:
            for form in data.tw.get(candidate, []) + [candidate]:
                if form in data.big5_code:
                    return data.big5_code[form], source
    return None, None


def taiwan_form_in_big5(data, char):
    """The first Taiwan form of char itself that BIG5 holds: OpenCC's Taiwan
    step applies to every character, also one without a traditional form."""
    for form in data.tw.get(char, []):
        if form in data.big5_code:
            return data.big5_code[form]
    return None


def big5_simplifying_to(data, char):
    """The lowest BIG5 code of a character that the data simplifies to char."""
    codes = data.big5_simplifying_to.get(char)
    return min(codes) if codes else None


def simplified_in_gb(data, char):
    """The first simplified form of char, by OpenCC then Unihan, that GB2312
    holds, and the source. BIG5 holds many characters in their Taiwan form,
    which OpenCC simplifies by way of the standard form it stands for."""
    by_opencc = list(data.ts.get(char, []))
    for standard in data.tw_standard.get(char, []):
        by_opencc += [standard] + data.ts.get(standard, [])
    for source, candidates in (('opencc', by_opencc),
                               ('unihan', data.unihan_simplified.get(char, []))):
        for candidate in candidates:
            if candidate in data.gb_code:
                return data.gb_code[candidate], source
    return None, None


def build_gb_to_big5(data, kinds):
    table = [BIG5_SPACE] * (87 * 94)
    for code in gb_codes():
        char = data.gb.get(code)
        if char is None:
            kinds[code] = 'empty'
            continue
        if code < 0xB0A1:
            target = data.big5_symbol_code.get(symbol_identity(char))
            if target is not None:
                kinds[code] = 'symbol same'
            else:
                target = symbol_by_rule(code)
                require(target != 'same', f'0x{code:04X} {char}: no same symbol in BIG5')
                if target is None:
                    kinds[code] = 'symbol blank'
                else:
                    require(code in LOOK_ALIKES, f'0x{code:04X} {char}: rule gives another symbol')
                    kinds[code] = 'symbol look-alike'
        elif code in FIXED_HANZI:
            target = FIXED_HANZI[code]
            kinds[code] = 'hanzi fixed'
        else:
            target, source = traditional_in_big5(data, char)
            if target is not None:
                kinds[code] = 'hanzi ' + source
            elif char in data.big5_code:
                target = data.big5_code[char]
                kinds[code] = 'hanzi itself'
            elif taiwan_form_in_big5(data, char) is not None:
                target = taiwan_form_in_big5(data, char)
                kinds[code] = 'hanzi taiwan'
            elif big5_simplifying_to(data, char) is not None:
                # Only the other direction's data relates the two.
                target = big5_simplifying_to(data, char)
                kinds[code] = 'hanzi reverse'
            else:
                kinds[code] = 'hanzi blank'
        table[gb_index(code)] = BIG5_SPACE if target is None else target
    return table


def build_big5_to_gb(data, gb_to_big5, kinds):
    table = [GB_SPACE] * (87 * 157)
    filled = set()

    def fill(target, code, kind):
        if target != BIG5_SPACE and target not in filled:
            table[big5_index(target)] = code
            filled.add(target)
            kinds[target] = kind

    # A symbol has no simplified form: the same symbol is its counterpart,
    # ahead of a look-alike that reaches it from a lower code (Λ before ∧).
    # Among hanzi the lower code is the simplified form (于 before 於, both
    # reaching BIG5's 於).
    for code in gb_codes():
        target = gb_to_big5[gb_index(code)]
        if code < 0xB0A1 and same_symbol(data.gb.get(code), data.big5.get(target)):
            fill(target, code, 'inverse')
    for code in gb_codes():  # ascending: the lower GB2312 code wins
        fill(gb_to_big5[gb_index(code)], code, 'inverse')
    # A look-alike that its symbol no longer reaches (； takes BIG5's ；, not
    # ﹔) still goes back to that symbol, so that no BIG5 symbol is lost.
    for code, target in sorted(LOOK_ALIKES.items()):
        fill(target, code, 'look-alike')
    filled.add(BIG5_SPACE)
    table[big5_index(BIG5_SPACE)] = GB_SPACE
    kinds[BIG5_SPACE] = 'inverse'
    for code in big5_codes():
        if code in filled:
            continue
        char = data.big5.get(code)
        if char is None:
            kinds[code] = 'excluded' if is_excluded_big5(code) else 'empty'
            continue
        if code in FIXED_BIG5:
            table[big5_index(code)] = FIXED_BIG5[code]
            kinds[code] = 'fixed'
        elif symbol_identity(char) in data.gb_symbol_code:
            table[big5_index(code)] = data.gb_symbol_code[symbol_identity(char)]
            kinds[code] = 'itself'
        else:
            target, source = simplified_in_gb(data, char)
            if target is not None:
                table[big5_index(code)] = target
                kinds[code] = source
            else:
                kinds[code] = 'blank'
    return table


def require(condition, message):
    if not condition:
        sys.exit(f'gen_code_tables.py: rule broken: {message}')


def check_tables(data, gb_to_big5, big5_to_gb):
    """The rules every cell obeys; a failure stops the generator."""
    for code in gb_codes():
        value = gb_to_big5[gb_index(code)]
        char = data.gb.get(code)
        require(value == BIG5_SPACE or value in data.big5, f'0x{code:04X} -> 0x{value:04X}')
        require(not is_excluded_big5(value), f'0x{code:04X} -> 0x{value:04X}')
        if char is None:
            require(value == BIG5_SPACE, f'empty 0x{code:04X} -> 0x{value:04X}')
        elif code >= 0xB0A1 and value == BIG5_SPACE and code not in FIXED_HANZI:
            # No loss: blank only where BIG5 holds neither the character
            # nor a traditional form of it.
            require(char not in data.big5_code, f'0x{code:04X} {char} is in BIG5')
            require(traditional_in_big5(data, char)[0] is None, f'0x{code:04X}')
            require(taiwan_form_in_big5(data, char) is None, f'0x{code:04X} {char} has a Taiwan form')
            require(big5_simplifying_to(data, char) is None, f'0x{code:04X}')
    for first, last, target in SYMBOL_RUNS:
        for code in range(first, last + 1):
            value = gb_to_big5[gb_index(code)]
            require(value == target + (code - first), f'0x{code:04X}')
            require(data.big5[value] == data.gb[code], f'0x{code:04X} {data.gb[code]}')
    for code, value in list(EXPECTED_SYMBOL_CELLS.items()) + list(EXPECTED_HANZI.items()) \
            + list(FIXED_HANZI.items()) + list(LIGHT_LINES.items()):
        require(gb_to_big5[gb_index(code)] == value, f'0x{code:04X}')
    for code in LIGHT_LINES:
        require(data.big5[LIGHT_LINES[code]] == data.gb[code], f'0x{code:04X}')
    # A symbol goes to the same symbol wherever BIG5 holds it, never to a
    # look-alike; only where BIG5 lacks it do the row rules decide.
    for code in gb_codes():
        char = data.gb.get(code)
        if code >= 0xB0A1 or char is None:
            continue
        value = gb_to_big5[gb_index(code)]
        if symbol_identity(char) in data.big5_symbol_code:
            require(same_symbol(char, data.big5.get(value)),
                    f'0x{code:04X} {char} -> 0x{value:04X}, but BIG5 holds {char}')
        else:
            rule = symbol_by_rule(code)
            require(value == (BIG5_SPACE if rule is None else rule), f'0x{code:04X} {char}')

    for code in big5_codes():
        value = big5_to_gb[big5_index(code)]
        char = data.big5.get(code)
        require(value in data.gb, f'0x{code:04X} -> 0x{value:04X}')
        if char is None:
            require(value == GB_SPACE, f'0x{code:04X}')
        elif value == GB_SPACE and code != 0xA140 and char != data.gb[GB_SPACE]:
            require(char not in data.gb_code, f'0x{code:04X} {char} is in GB2312')
            require(simplified_in_gb(data, char)[0] is None, f'0x{code:04X}')
    for code, value in list(EXPECTED_BIG5.items()) + list(FIXED_BIG5.items()):
        require(big5_to_gb[big5_index(code)] == value, f'0x{code:04X}')
    # The same for BIG5's symbols, and a look-alike goes back to a symbol it
    # stands for where no GB2312 code reaches it.
    reached = {gb_to_big5[gb_index(code)] for code in gb_codes()}
    for code in big5_codes():
        char = data.big5.get(code)
        if code >= 0xA440 or char is None:
            continue
        value = big5_to_gb[big5_index(code)]
        if symbol_identity(char) in data.gb_symbol_code:
            require(same_symbol(char, data.gb.get(value)),
                    f'0x{code:04X} {char} -> 0x{value:04X}, but GB2312 holds {char}')
    for code, target in LOOK_ALIKES.items():
        if target not in reached:
            value = big5_to_gb[big5_index(target)]
            require(LOOK_ALIKES.get(value) == target and value <= code, f'0x{target:04X} lost')


# ---------------------------------------------------------------------------
# Output.

HEADER = """\
// Generated by tools/gen_code_tables.py; do not edit.
// Regenerate with: {command}
//
// From the data in tools/data/ (see tools/data/README.md):
//   GB2312 and BIG5 repertoires: python3's gb2312 and big5 codecs;
//   OpenCC {opencc} STCharacters, TSCharacters, TWVariants (Apache-2.0);
//   Unihan {unihan} kTraditionalVariant, kSimplifiedVariant (Unicode licence).
//
{summary}
//
// Included by engine/code_tables.h, after the table sizes, so that the tables
// are constant data that the compiler can read as well.
#pragma once

"""


def data_version(name, prefix):
    with open(os.path.join(DATA_DIR, name), encoding='utf-8') as f:
        for line in f:
            if line.startswith(prefix):
                return line[len(prefix):].strip()
    return 'unknown'


def format_table(name, size_expr, values, row_leads, columns):
    lines = [f'inline constexpr uint16_t {name}[{size_expr}] = {{']
    for row, lead in enumerate(row_leads):
        lines.append(f'    // lead 0x{lead:02X}')
        cells = values[row * columns:(row + 1) * columns]
        for start in range(0, columns, 12):
            lines.append('    ' + ','.join(f'0x{v:04X}' for v in cells[start:start + 12]) + ',')
    lines.append('};')
    return '\n'.join(lines) + '\n'


def composition(data, gb_to_big5, big5_to_gb, gb_kinds, big5_kinds):
    """What each table is made of, as (kind, how chosen) -> number of cells."""
    def kind(code, value, char, other_char, own_space, blank, first_hanzi, how):
        if char is None:
            return 'empty or excluded position', ''
        if code == own_space:
            return 'ideographic space', ''
        part = 'symbol' if code < first_hanzi else 'hanzi'
        if value == blank:
            return f'{part}: no counterpart', ''
        same = 'same character' if same_symbol(char, other_char) else 'another character'
        return f'{part}: {same}', how

    tables = []
    tally = {}
    for code in gb_codes():
        value = gb_to_big5[gb_index(code)]
        key = kind(code, value, data.gb.get(code), data.big5.get(value), GB_SPACE, BIG5_SPACE, 0xB0A1,
                   gb_kinds.get(code, ''))
        tally[key] = tally.get(key, 0) + 1
    tables.append(('gb_to_big5_table', tally))
    tally = {}
    for code in big5_codes():
        value = big5_to_gb[big5_index(code)]
        key = kind(code, value, data.big5.get(code), data.gb.get(value), BIG5_SPACE, GB_SPACE, 0xA440,
                   big5_kinds.get(code, ''))
        if key[0] == 'hanzi: no counterpart':
            key = (key[0] + (' (frequent)' if code < 0xC940 else ' (less frequent)'), '')
        tally[key] = tally.get(key, 0) + 1
    tables.append(('big5_to_gb_table', tally))
    return tables


def summary_lines(tables):
    lines = []
    for name, tally in tables:
        merged = {}
        for (kind, _), number in tally.items():
            merged[kind] = merged.get(kind, 0) + number
        lines.append(f'// {name}:')
        for kind in sorted(merged):
            lines.append(f'//   {merged[kind]:5} {kind}')
    return '\n'.join(lines)


def generate(data):
    gb_kinds, big5_kinds = {}, {}
    gb_to_big5 = build_gb_to_big5(data, gb_kinds)
    big5_to_gb = build_big5_to_gb(data, gb_to_big5, big5_kinds)
    check_tables(data, gb_to_big5, big5_to_gb)
    tables = composition(data, gb_to_big5, big5_to_gb, gb_kinds, big5_kinds)
    text = HEADER.format(command=REGENERATE_COMMAND,
                         opencc=data_version(ST_FILE, '# version: '),
                         unihan=data_version(UNIHAN_FILE, '# version: '),
                         summary=summary_lines(tables))
    text += format_table('gb_to_big5_table', 'GB_TABLE_ROWS * GB_TABLE_COLUMNS',
                         gb_to_big5, GB_LEADS, 94)
    text += '\n'
    text += format_table('big5_to_gb_table', 'BIG5_TABLE_ROWS * BIG5_TABLE_COLUMNS',
                         big5_to_gb, BIG5_LEADS, 157)
    return text, tables, gb_to_big5, big5_to_gb, gb_kinds, big5_kinds


# ---------------------------------------------------------------------------
# --stats: the make-up of both tables, with how each cell was chosen, and the
# characters left without counterpart.

def print_stats(data, tables, gb_kinds, big5_kinds):
    for name, tally in tables:
        print(name)
        for (kind, how), number in sorted(tally.items()):
            print(f'  {number:6}  {kind}' + (f'  [{how}]' if how else ''))
    print('GB2312 hanzi without counterpart:',
          ''.join(data.gb[c] for c in gb_codes() if gb_kinds.get(c) == 'hanzi blank'))
    for title, low, high in (('symbols', 0xA140, 0xA440), ('frequent hanzi', 0xA440, 0xC940),
                             ('less frequent hanzi', 0xC940, 0xFA00)):
        chars = ''.join(data.big5[c] for c in big5_codes()
                        if big5_kinds.get(c) == 'blank' and low <= c < high)
        print(f'BIG5 {title} without counterpart ({len(chars)}):',
              chars if len(chars) < 400 else chars[:400] + '...')


# ---------------------------------------------------------------------------
# The UTF-8 tables: engine/utf8_tables_data.h.
#
# To Unicode: a GB pair is read as python3's gbk codec reads it (HZ
# passages), and as its gb18030 codec reads it (GB text); a BIG5 pair as its
# big5 codec reads it, where big5 reads nothing as cp950 does, and where
# neither does as big5hkscs does. A flat table per reading: a row per lead
# byte, a column per trail byte 0x40-0xFE, the character's UTF-16 code unit,
# 0 where the set defines nothing; a BIG5 pair beyond the Basic Multilingual
# Plane or of two characters names an entry of a side table instead. The
# four-byte codes of GB18030: runs of codes whose code points go up with them.
# From Unicode, per target set: a page index of 256 entries (the code
# point's high byte) into pages of 256 codes (its low byte), identical pages
# written once. A code point gets, in this order:
#   its own code in the target set. The GB set is GB2312 as the gb2312
#   codec reads it, with the two codes that gbk reads otherwise also taking
#   gbk's characters; the BIG5 set is the BIG5 reading above, and where it
#   holds a character twice, the code that the big5 encoder gives (else
#   cp950's);
#   its counterpart through the code tables: for GB, big5_to_gb of its BIG5
#   code; for BIG5, gb_to_big5 of its GB2312 code;
#   the target's full-width blank.

UTF8_OUTPUT_PATH = os.path.join(REPO_DIR, 'engine', 'utf8_tables_data.h')

PAIR_TRAILS = range(0x40, 0xFF)
GBK_PAIR_LEADS = range(0x81, 0xFF)
BIG5_PAIR_LEADS = range(0x87, 0xFF)
GB18030_PAIRS = 23940
HKSCS_PAIRS = 4657
# A cell of big5_to_unicode_table from BIG5_SIDE_MARK on (a surrogate, never a
# character) names an entry of big5_side_characters: a character beyond the
# Basic Multilingual Plane, or a letter with its combining mark.
BIG5_SIDE_MARK = 0xD800
BIG5_SIDE_LIMIT = 0x800

# The GB2312 codes that gbk reads as other characters than gb2312 does:
# middle dot and em dash, which Chinese text in UTF-8 uses, where gb2312 has
# katakana middle dot and horizontal bar.
GBK_READS_OTHERWISE = {0xA1A4: '\u00B7', 0xA1AA: '\u2014'}

# The BIG5 reading holds twelve characters at two codes (／ ＼ 十 卅 and
# eight box-drawing pieces); the other code of each does not come back.
BIG5_DUPLICATES = 12

# Cells the UTF-8 tables must hold: (target, character, code).
EXPECTED_FROM_UNICODE = [
    ('gb', '\u30FB', 0xA1A4), ('gb', '\u00B7', 0xA1A4),  # ・ ·
    ('gb', '\u2015', 0xA1AA), ('gb', '\u2014', 0xA1AA),  # ― —
    ('gb', '頭', 0xCDB7),  # 头: GB2312 lacks 頭, BIG5 holds it
    ('gb', '兀', 0xD8A3),  # the compatibility ideograph U+FA0C of BIG5 0xC94A: 兀
    ('gb', '가', GB_SPACE), ('gb', 'A', GB_SPACE), ('gb', '€', GB_SPACE),
    ('big5', '／', 0xA241), ('big5', '＼', 0xA242),  # not 0xA1FE, 0xA240
    ('big5', '十', 0xA451), ('big5', '卅', 0xA4CA),  # not 0xA2CC, 0xA2CE
    ('big5', '碁', 0xF9D6), ('big5', '€', 0xA3E1),  # cp950's
    ('big5', 'ぁ', 0xC6A5),  # big5's kana, beyond the code tables
    ('big5', '们', 0xADCC),  # 們: BIG5 lacks 们, GB2312 holds it
    ('big5', '\u30FB', 0xA150),  # GB2312's ・ is BIG5's ·
    ('big5', '가', BIG5_SPACE), ('big5', 'A', BIG5_SPACE), ('big5', '镕', BIG5_SPACE),
]

# Readings the GB18030 and BIG5 tables must give.
EXPECTED_FOUR_BYTE = {
    0x81308130: 0x0080, 0x82308235: 0x34B2,  # 㒲
    0x8431A439: 0xFFFF, 0x90308130: 0x10000, 0xE3329A35: 0x10FFFF,
    0x8431A530: 0, 0xE3329A36: 0, 0x84308030: 0, 0x8130812F: 0,  # beyond the ranges, bad bytes
}
EXPECTED_GB18030_CODES = {0xBD9B, 0xA2E3, 0xA1A4, 0xE946}
EXPECTED_READING = [
    (0xBD9B, '經'), (0xA2E3, '€'), (0xA1A4, '·'), (0xE946, '镕'),  # GB18030
    (0x96F5, '埗'), (0xA3E1, '€'), (0xF9D6, '碁'), (0xA440, '一'),  # BIG5
    (0x8862, '\u00CA\u0304'), (0x8864, '\u00CA\u030C'),
    (0x88A3, '\u00EA\u0304'), (0x88A5, '\u00EA\u030C'),
]

# Kinds of code point in a from-Unicode table, for the summary and --stats.
OWN_CODE = 'own code'
OWN_CODE_CHOSEN = 'own code, the encoder\'s of two'
OWN_CODE_GBK = 'own code, gbk\'s character'
COUNTERPART = 'counterpart through the code tables'
COUNTERPART_BLANK = 'blank: the other set holds it, without counterpart'
BLANK = 'blank: neither set holds it'


def read_codes(name):
    """code -> character exactly as the codec gave it, from lines
    '0xB0A1<TAB>啊'; the UTF-8 tables keep compatibility ideographs as they are."""
    chars = {}
    for line in data_lines(name):
        code, char = line.split('\t')
        require(int(code, 16) not in chars, f'{name}: 0x{int(code, 16):04X} twice')
        chars[int(code, 16)] = char
    return chars


class Utf8Data:
    def __init__(self):
        self.gb2312 = read_codes(GB2312_FILE)
        self.gbk = read_codes(GBK_FILE)
        big5 = read_codes(BIG5_FILE)
        beyond = read_codes(BIG5_BEYOND_FILE)
        cp950 = read_codes(CP950_FILE)
        require(not set(big5) & set(beyond), 'big5_beyond_tables.txt repeats big5.txt')
        require(not set(cp950) & (set(big5) | set(beyond)), 'cp950.txt repeats big5')
        self.big5 = {**big5, **beyond, **cp950}  # the BIG5 reading
        self.big5_from_cp950 = set(cp950)
        # character -> (the encoder's code, the other codes)
        self.big5_duplicates = {}
        for line in data_lines(BIG5_DUPLICATES_FILE):
            chosen, char, others = line.split('\t')
            self.big5_duplicates[char] = (int(chosen, 16), [int(c, 16) for c in others.split(' ')])
        # How GB text outside HZ passages and BIG5 text are read.
        self.gb18030 = {**self.gbk, **read_codes(GB18030_FILE)}
        self.gb18030_four_runs = []  # (first index, last index, first code point)
        for line in data_lines(GB18030_FOUR_FILE):
            first, last, point = line.split('\t')
            self.gb18030_four_runs.append((four_byte_index(int(first, 16)),
                                           four_byte_index(int(last, 16)), int(point[2:], 16)))
        self.hkscs = read_codes(HKSCS_FILE)
        require(not set(self.hkscs) & set(self.big5), 'big5hkscs.txt repeats big5 or cp950')
        self.big5_reading = {**self.big5, **self.hkscs}


def gb_own_codes(u):
    """character -> GB2312 code: every gb2312 character, and gbk's at the
    codes it reads otherwise."""
    own = {}
    for code in sorted(u.gb2312):
        for char in (u.gb2312[code], u.gbk.get(code)):
            require(char is not None, f'gbk lacks GB2312 0x{code:04X}')
            require(own.get(char, code) == code, f'GB2312 holds {char} twice')
            own[char] = code
    return own


def big5_own_codes(u):
    """character -> BIG5 code, the encoder's where the reading holds one twice."""
    codes_of = {}
    for code in sorted(u.big5):
        codes_of.setdefault(u.big5[code], []).append(code)
    own = {}
    for char, codes in codes_of.items():
        if len(codes) == 1:
            own[char] = codes[0]
            continue
        require(char in u.big5_duplicates, f'{char} at {codes}: not in {BIG5_DUPLICATES_FILE}')
        chosen, others = u.big5_duplicates[char]
        require(sorted([chosen] + others) == codes, f'{char}: {BIG5_DUPLICATES_FILE} has other codes')
        own[char] = chosen
    require(all(len(codes_of.get(char, [])) > 1 for char in u.big5_duplicates),
            f'{BIG5_DUPLICATES_FILE} names a character held once')
    return own


def code_table_big5_to_gb(big5_to_gb, code):
    """big5_to_gb as engine/code_tables.h reads it, also beyond its cells."""
    return big5_to_gb[big5_index(code)] if big5_indexed(code) else GB_SPACE


def pair_index(code, leads):
    return ((code >> 8) - leads[0]) * len(PAIR_TRAILS) + (code & 0xFF) - PAIR_TRAILS[0]


def pair_to_unicode(table, leads, lead, trail):
    """The lookup of engine/utf8_tables.h: 0 outside the rows and columns."""
    if lead not in leads or trail not in PAIR_TRAILS:
        return 0
    return table[pair_index((lead << 8) | trail, leads)]


def big5_pair_reading(t, lead, trail):
    """(character, combining mark or 0) as big5_pair_to_unicode and
    big5_pair_combining_mark read a BIG5 pair."""
    unit = pair_to_unicode(t.big5_to_unicode, BIG5_PAIR_LEADS, lead, trail)
    if BIG5_SIDE_MARK <= unit < BIG5_SIDE_MARK + BIG5_SIDE_LIMIT:
        _, point, mark = t.big5_side[unit - BIG5_SIDE_MARK]
        return point, mark
    return unit, 0


GB18030_SUPPLEMENTARY_FIRST = 0x90308130


def four_to_unicode(runs, code):
    """gb18030_four_to_unicode of engine/utf8_tables.cpp."""
    b = code.to_bytes(4, 'big')
    if not (0x81 <= b[0] <= 0xFE and 0x81 <= b[2] <= 0xFE and 0x30 <= b[1] <= 0x39
            and 0x30 <= b[3] <= 0x39):
        return 0
    index = four_byte_index(code)
    if index <= runs[-1][1]:
        first, _, point = max(run for run in runs if run[0] <= index)
        return point + index - first
    beyond = index - four_byte_index(GB18030_SUPPLEMENTARY_FIRST)
    return 0x10000 + beyond if 0 <= beyond <= 0xFFFFF else 0


def build_pair_table(name, chars, leads):
    table = [0] * (len(leads) * len(PAIR_TRAILS))
    for code, char in chars.items():
        require((code >> 8) in leads and (code & 0xFF) in PAIR_TRAILS,
                f'{name}: 0x{code:04X} is outside the table')
        # One UTF-16 code unit each, never 0, a surrogate or U+FFFD, which
        # stand for an undefined pair.
        require(len(char) == 1 and 0 < ord(char) <= 0xFFFF and not 0xD800 <= ord(char) <= 0xDFFF
                and char != '\uFFFD', f'{name}: 0x{code:04X} is U+{ord(char[0]):04X}')
        table[pair_index(code, leads)] = ord(char)
    return table


def build_from_unicode(own, other_own, counterpart, blank, kind_of_own):
    values, kinds = [], []
    for code_point in range(0x10000):
        char = chr(code_point)
        if char in own:
            value, kind = own[char], kind_of_own(char)
        elif char in other_own:
            value = counterpart(other_own[char])
            kind = COUNTERPART if value != blank else COUNTERPART_BLANK
        else:
            value, kind = blank, BLANK
        values.append(value)
        kinds.append(kind)
    return values, kinds


def paged(values, blank):
    """(page index, pages): page 0 is the all-blank page, each other page once."""
    blank_page = (blank,) * 256
    pages, number, index = [blank_page], {blank_page: 0}, []
    for high in range(256):
        page = tuple(values[high * 256:(high + 1) * 256])
        if page not in number:
            number[page] = len(pages)
            pages.append(page)
        index.append(number[page])
    require(len(pages) <= 256, 'more than 256 pages')
    return index, pages


class Utf8Tables:
    def __init__(self, u, gb_to_big5, big5_to_gb):
        self.gbk_to_unicode = build_pair_table('gbk', u.gbk, GBK_PAIR_LEADS)
        self.gb18030_to_unicode = build_pair_table('gb18030', u.gb18030, GBK_PAIR_LEADS)
        one_unit = {c: char for c, char in u.big5_reading.items()
                    if len(char) == 1 and ord(char) <= 0xFFFF}
        self.big5_to_unicode = build_pair_table('big5', one_unit, BIG5_PAIR_LEADS)
        self.big5_side = []  # (code, code point, combining mark or 0)
        for code in sorted(set(u.big5_reading) - set(one_unit)):
            char = u.big5_reading[code]
            require(len(char) in (1, 2), f'big5 0x{code:04X}: {len(char)} characters')
            mark = ord(char[1]) if len(char) == 2 else 0
            require(mark == 0 or unicodedata.combining(char[1]), f'big5 0x{code:04X}: no mark')
            require(0 < ord(char[0]) and not 0xD800 <= ord(char[0]) <= 0xDFFF, f'0x{code:04X}')
            self.big5_to_unicode[pair_index(code, BIG5_PAIR_LEADS)] = \
                BIG5_SIDE_MARK + len(self.big5_side)
            self.big5_side.append((code, ord(char[0]), mark))
        require(len(self.big5_side) < BIG5_SIDE_LIMIT, 'too many side characters')
        self.gb18030_four_runs = u.gb18030_four_runs
        self.gb_own = gb_own_codes(u)
        self.big5_own = big5_own_codes(u)
        self.to_gb, self.gb_kinds = build_from_unicode(
            self.gb_own, self.big5_own, lambda code: code_table_big5_to_gb(big5_to_gb, code),
            GB_SPACE, lambda char: OWN_CODE_GBK if char in GBK_READS_OTHERWISE.values() else OWN_CODE)
        self.to_big5, self.big5_kinds = build_from_unicode(
            self.big5_own, self.gb_own, lambda code: gb_to_big5[gb_index(code)],
            BIG5_SPACE, lambda char: OWN_CODE_CHOSEN if char in u.big5_duplicates else OWN_CODE)
        self.gb_index, self.gb_pages = paged(self.to_gb, GB_SPACE)
        self.big5_index, self.big5_pages = paged(self.to_big5, BIG5_SPACE)


def check_utf8_tables(u, t):
    """The rules the UTF-8 tables obey; a failure stops the generator."""
    # gbk is GB2312 but for the two codes it reads otherwise.
    differing = {code: u.gbk.get(code) for code in u.gb2312 if u.gbk.get(code) != u.gb2312[code]}
    require(differing == GBK_READS_OTHERWISE, f'gbk differs from gb2312 at {differing}')
    # Every pair reads as the data says, and no other pair reads at all.
    require(len(u.gb18030) == GB18030_PAIRS and len(u.hkscs) == HKSCS_PAIRS,
            f'{len(u.gb18030)} GB18030 pairs, {len(u.hkscs)} HKSCS pairs')
    for lead in range(0x100):
        for trail in range(0x100):
            code = (lead << 8) | trail
            for name, table, chars in (('gbk', t.gbk_to_unicode, u.gbk),
                                       ('gb18030', t.gb18030_to_unicode, u.gb18030)):
                char = chars.get(code)
                require(pair_to_unicode(table, GBK_PAIR_LEADS, lead, trail) ==
                        (ord(char) if char else 0), f'{name} 0x{code:04X}')
            char = u.big5_reading.get(code, '')
            want = (ord(char[0]) if char else 0, ord(char[1]) if len(char) == 2 else 0)
            require(big5_pair_reading(t, lead, trail) == want, f'big5 0x{code:04X}')
    require(all(0x40 <= c & 0xFF <= 0xFE and c & 0xFF != 0x7F for c in u.gb18030),
            'a GB18030 pair with trail 0x7F or below 0x40')
    # The four-byte runs cover the BMP part without gap, each code point once.
    runs = u.gb18030_four_runs
    require(runs[0][0] == 0 and runs[-1][1] == four_byte_index(GB18030_FOUR_BMP_LAST)
            and all(runs[k][0] == runs[k - 1][1] + 1 for k in range(1, len(runs))),
            'the four-byte runs leave a gap')
    points = [p for first, last, point in runs for p in range(point, point + last - first + 1)]
    require(len(set(points)) == len(points) and max(points) <= 0xFFFF, 'four-byte runs overlap')
    for code, point in EXPECTED_FOUR_BYTE.items():
        got = four_to_unicode(runs, code)
        require(got == point, f'0x{code:08X} reads U+{got:04X}, not U+{point:04X}')
    for code, char in EXPECTED_READING:
        got = u.gb18030.get(code) if code in EXPECTED_GB18030_CODES else u.big5_reading.get(code)
        require(got == char, f'0x{code:04X} reads {got}, not {char}')
    # Round trips: every GB2312 code, read by gb2312 or by gbk, comes back;
    # every BIG5 code but the other codes of the characters held twice.
    for code in u.gb2312:
        for char in (u.gb2312[code], u.gbk[code]):
            require(t.to_gb[ord(char)] == code, f'GB2312 0x{code:04X} {char} does not come back')
    lost = {code for code, char in u.big5.items() if t.to_big5[ord(char)] != code}
    others = {code for _, codes in u.big5_duplicates.values() for code in codes}
    require(lost == others and len(lost) == BIG5_DUPLICATES,
            f'BIG5 codes that do not come back: {sorted(hex(c) for c in lost)}')
    # Every code written is a code of the target that reads as the character
    # wherever the target holds it.
    for code_point in range(0x10000):
        gb, big5 = t.to_gb[code_point], t.to_big5[code_point]
        require(gb in u.gb2312, f'U+{code_point:04X} -> GB 0x{gb:04X}')
        require(big5 in u.big5 and big5 not in others, f'U+{code_point:04X} -> BIG5 0x{big5:04X}')
        if t.gb_kinds[code_point].startswith(OWN_CODE):
            require(chr(code_point) in (u.gb2312[gb], u.gbk[gb]), f'U+{code_point:04X}')
        if t.big5_kinds[code_point].startswith(OWN_CODE):
            require(chr(code_point) == u.big5[big5], f'U+{code_point:04X}')
    for target, char, code in EXPECTED_FROM_UNICODE:
        table = t.to_gb if target == 'gb' else t.to_big5
        require(table[ord(char)] == code,
                f'{char} U+{ord(char):04X} -> {target} 0x{table[ord(char)]:04X}, not 0x{code:04X}')


UTF8_HEADER = """\
// Generated by tools/gen_code_tables.py; do not edit.
// Regenerate with: {command}
//
// From the data in tools/data/ (see tools/data/README.md): python3's gbk,
// gb18030, gb2312, big5, cp950 and big5hkscs codecs; the counterparts from
// the code tables of engine/code_tables_data.h, which the same run makes from
// the same data.
//
// gbk_to_unicode_table, gb18030_to_unicode_table, big5_to_unicode_table: a
// row per lead byte, a column per trail byte 0x40-0xFE; the character's
// UTF-16 code unit, 0 where the set defines no character. A BIG5 cell from
// BIG5_SIDE_MARK on names an entry of big5_side_characters: a Big5-HKSCS
// character beyond the Basic Multilingual Plane, or a letter with its
// combining mark. gb18030_four_runs: the four-byte codes of the Basic
// Multilingual Plane, by their place among the four-byte codes.
// unicode_to_gb_*, unicode_to_big5_*: the code written for each code point
// U+0000-U+FFFF: the page index, by the code point's high byte, names one of
// the pages of 256 codes, which the low byte indexes; page 0 is all blanks,
// and no page is written twice.
//
{summary}
//
// Included by engine/utf8_tables.cpp only, after engine/utf8_tables.h, which
// declares the tables and reads them.
#pragma once

"""


def utf8_composition(u, t):
    """(title, [(kind, number)]) for each table, and the tables' sizes."""
    gbk_defined = sum(1 for v in t.gbk_to_unicode if v)
    big5_defined = sum(1 for v in t.big5_to_unicode if v)
    parts = [
        ('gbk_to_unicode_table', len(t.gbk_to_unicode) * 2,
         [('gbk characters', gbk_defined), ('undefined', len(t.gbk_to_unicode) - gbk_defined)]),
        ('gb18030_to_unicode_table', len(t.gb18030_to_unicode) * 2,
         [('gb18030 characters', sum(1 for v in t.gb18030_to_unicode if v)),
          ('of them read otherwise than gbk, or beyond it',
           sum(1 for c in u.gb18030 if u.gbk.get(c) != u.gb18030[c])),
          ('undefined', sum(1 for v in t.gb18030_to_unicode if not v))]),
        ('big5_to_unicode_table', len(t.big5_to_unicode) * 2,
         [('big5 characters', len(u.big5) - len(u.big5_from_cp950)),
          ('cp950 characters', len(u.big5_from_cp950)),
          ('big5hkscs characters', len(u.hkscs)),
          ('of them in big5_side_characters', len(t.big5_side)),
          ('undefined', len(t.big5_to_unicode) - big5_defined)]),
        ('gb18030_four_runs', len(t.gb18030_four_runs) * 4,
         [('runs', len(t.gb18030_four_runs)),
          ('four-byte codes', t.gb18030_four_runs[-1][1] + 1)]),
    ]
    for name, kinds, pages in (('unicode_to_gb', t.gb_kinds, t.gb_pages),
                               ('unicode_to_big5', t.big5_kinds, t.big5_pages)):
        tally = {}
        for kind in kinds:
            tally[kind] = tally.get(kind, 0) + 1
        order = [OWN_CODE, OWN_CODE_GBK, OWN_CODE_CHOSEN, COUNTERPART, COUNTERPART_BLANK, BLANK]
        parts.append((f'{name} ({len(pages)} pages)', 256 + len(pages) * 512,
                      [(kind, tally[kind]) for kind in order if kind in tally]))
    return parts


def utf8_summary_lines(parts):
    lines = []
    for title, size, kinds in parts:
        lines.append(f'// {title}, {size} bytes:')
        for kind, number in kinds:
            lines.append(f'//   {number:5} {kind}')
    return '\n'.join(lines)


def format_pages(name, index, pages):
    lines = [f'const uint8_t {name}_page_index[256] = {{']
    for start in range(0, 256, 16):
        lines.append('    ' + ','.join(f'{n:3}' for n in index[start:start + 16])
                     + f',  // U+{start:02X}00-U+{start + 15:02X}FF')
    lines.append('};')
    lines.append('')
    lines.append(f'const uint16_t {name}_pages[{len(pages)}][256] = {{')
    for number, page in enumerate(pages):
        highs = [high for high in range(256) if index[high] == number]
        if number == 0:
            where = 'all blanks, for every high byte that names no other page'
        else:
            where = ', '.join(f'U+{high:02X}00-U+{high:02X}FF' for high in highs)
        lines.append(f'    {{  // page {number}: {where}')
        for start in range(0, 256, 16):
            lines.append('        ' + ','.join(f'0x{v:04X}' for v in page[start:start + 16]) + ',')
        lines.append('    },')
    lines.append('};')
    return '\n'.join(lines) + '\n'


def format_pair_table(name, size_expr, values, leads):
    lines = [f'const uint16_t {name}[{size_expr}] = {{']
    columns = len(PAIR_TRAILS)
    for row, lead in enumerate(leads):
        lines.append(f'    // lead 0x{lead:02X}')
        cells = values[row * columns:(row + 1) * columns]
        for start in range(0, columns, 12):
            lines.append('    ' + ','.join(f'0x{v:04X}' for v in cells[start:start + 12]) + ',')
    lines.append('};')
    return '\n'.join(lines) + '\n'


def format_records(declaration, cells):
    """A C array of records, six to a line: each cell already written as "{...},"."""
    lines = [declaration + ' = {']
    for start in range(0, len(cells), 6):
        lines.append('    ' + ' '.join(cells[start:start + 6]))
    lines.append('};')
    return lines


def format_side(side):
    cells = [f'{{0x{point:04X}, 0x{mark:04X}}},' for _, point, mark in side]
    return '\n'.join(format_records('const Big5SideCharacter big5_side_characters[]', cells)) + '\n'


def format_four_runs(runs):
    cells = [f'{{{first}, 0x{point:04X}}},' for first, _, point in runs]
    lines = format_records('const Gb18030FourRun gb18030_four_runs[]', cells)
    lines.append(f'constexpr uint32_t GB18030_FOUR_BMP_CODES = {runs[-1][1] + 1};')
    lines.append('constexpr uint32_t GB18030_FOUR_SUPPLEMENTARY_FIRST = '
                 f'{four_byte_index(GB18030_SUPPLEMENTARY_FIRST)};  // 0x90308130')
    return '\n'.join(lines) + '\n'


def generate_utf8(gb_to_big5, big5_to_gb):
    u = Utf8Data()
    t = Utf8Tables(u, gb_to_big5, big5_to_gb)
    check_utf8_tables(u, t)
    parts = utf8_composition(u, t)
    text = UTF8_HEADER.format(command=REGENERATE_COMMAND, summary=utf8_summary_lines(parts))
    text += format_pair_table('gbk_to_unicode_table', 'GBK_PAIR_ROWS * PAIR_COLUMNS',
                              t.gbk_to_unicode, GBK_PAIR_LEADS)
    text += '\n'
    text += format_pair_table('gb18030_to_unicode_table', 'GBK_PAIR_ROWS * PAIR_COLUMNS',
                              t.gb18030_to_unicode, GBK_PAIR_LEADS)
    text += '\n'
    text += format_pair_table('big5_to_unicode_table', 'BIG5_PAIR_ROWS * PAIR_COLUMNS',
                              t.big5_to_unicode, BIG5_PAIR_LEADS)
    text += '\n'
    text += format_side(t.big5_side)
    text += '\n'
    text += format_four_runs(t.gb18030_four_runs)
    text += '\n'
    text += format_pages('unicode_to_gb', t.gb_index, t.gb_pages)
    text += '\n'
    text += format_pages('unicode_to_big5', t.big5_index, t.big5_pages)
    return text, parts, u, t


def print_utf8_stats(parts, u, t):
    for title, size, kinds in parts:
        print(f'{title}, {size} bytes')
        for kind, number in kinds:
            print(f'  {number:6}  {kind}')
    print('BIG5 characters held twice (the encoder\'s code, then the other):',
          ', '.join(f'{char} 0x{chosen:04X} 0x{others[0]:04X}'
                    for char, (chosen, others) in sorted(u.big5_duplicates.items(),
                                                         key=lambda item: item[1])))
    for title, kinds, target in (('GB', t.gb_kinds, 'BIG5'), ('BIG5', t.big5_kinds, 'GB2312')):
        chars = ''.join(chr(c) for c in range(0x10000) if kinds[c] == COUNTERPART_BLANK)
        print(f'{title}: characters of {target} without counterpart ({len(chars)}):',
              chars if len(chars) < 400 else chars[:400] + '...')


# ---------------------------------------------------------------------------
# The exchange of characters beyond the code tables: engine/exchange_data.h,
# and the cells beyond the code tables of the converter's flat tables:
# engine/code_tables_beyond_data.h.
#
# exchange_to_big5 of a character: the code unicode_to_big5 gives it (its own
# BIG5 code, else gb_to_big5 of its GB2312 code); where that is the blank, its
# traditional form in BIG5 by the same data and order as the hanzi of
# gb_to_big5 (OpenCC, Unihan, its Taiwan form, a BIG5 character that the data
# simplifies to it); else that of its canonical form (a compatibility
# ideograph); else the blank.
# exchange_to_gb: the code unicode_to_gb gives it (its own GB2312 code, else
# big5_to_gb of its BIG5 code); where that is the blank, its simplified form
# in GB2312 as big5_to_gb's step after the inverse finds it; else that of its
# canonical form; else the blank.
# The generated tables hold only the code points for which this differs from
# unicode_to_big5 and unicode_to_gb, sorted.

EXCHANGE_OUTPUT_PATH = os.path.join(REPO_DIR, 'engine', 'exchange_data.h')
BEYOND_OUTPUT_PATH = os.path.join(REPO_DIR, 'engine', 'code_tables_beyond_data.h')

# Exchanges the tables must give: (target, character, code).
EXPECTED_EXCHANGE = [
    ('big5', '經', 0xB867), ('big5', '们', 0xADCC), ('big5', '\u4E2A', 0xADD3),  # 个 個
    ('big5', '\U00020000', BIG5_SPACE), ('big5', 'A', BIG5_SPACE),
    ('gb', '經', 0xBEAD), ('gb', '埗', GB_SPACE), ('gb', '\u92B9', 0xD0E2),  # 銹 锈
    ('gb', '\u5CC3', GB_SPACE), ('gb', '\u00CA', GB_SPACE), ('gb', 'A', GB_SPACE),
]

COMPATIBILITY_IDEOGRAPHS = list(range(0xF900, 0xFB00)) + list(range(0x2F800, 0x2FA20))


class Exchange:
    def __init__(self, data, t):
        self.data, self.t = data, t
        self.to_big5_entries = self.entries(
            self.to_big5, list(data.st) + list(data.unihan_traditional) + list(data.tw)
            + list(data.big5_simplifying_to))
        self.to_gb_entries = self.entries(
            self.to_gb, list(data.ts) + list(data.tw_standard) + list(data.unihan_simplified))

    def entries(self, exchange, chars):
        points = {ord(c) for c in chars if len(c) == 1} | set(COMPATIBILITY_IDEOGRAPHS)
        found = {}
        for point in sorted(points):
            value, direct = exchange(point), exchange(point, direct_only=True)
            if value != direct:
                found[point] = value
        return found

    def to_big5(self, point, direct_only=False):
        value = self.t.to_big5[point] if point <= 0xFFFF else BIG5_SPACE
        if value != BIG5_SPACE or direct_only:
            return value
        char = chr(point)
        for target in (traditional_in_big5(self.data, char)[0],
                       taiwan_form_in_big5(self.data, char),
                       big5_simplifying_to(self.data, char)):
            if target is not None:
                return target
        canonical = unicodedata.normalize('NFC', char)
        return self.to_big5(ord(canonical)) if canonical != char else BIG5_SPACE

    def to_gb(self, point, direct_only=False):
        value = self.t.to_gb[point] if point <= 0xFFFF else GB_SPACE
        if value != GB_SPACE or direct_only:
            return value
        char = chr(point)
        target = simplified_in_gb(self.data, char)[0]
        if target is not None:
            return target
        canonical = unicodedata.normalize('NFC', char)
        return self.to_gb(ord(canonical)) if canonical != char else GB_SPACE

    def big5(self, point):
        return self.to_big5_entries.get(point, self.t.to_big5[point] if point <= 0xFFFF
                                        else BIG5_SPACE)

    def gb(self, point):
        return self.to_gb_entries.get(point, self.t.to_gb[point] if point <= 0xFFFF
                                      else GB_SPACE)


def in_gb_to_big5_range(code):
    return (code >> 8) in GB_LEADS and (code & 0xFF) in GB_TRAILS


def build_beyond_tables(u, e):
    """The cells of the converter's flat tables beyond the code tables, 0 where
    the code tables' cell (for GB18030_TO_GB2312_PAIRS the code itself) stays:
    (GB18030 to BIG5, GB18030 to GB2312, BIG5 to GB)."""
    to_big5 = [0] * (len(GBK_PAIR_LEADS) * len(PAIR_TRAILS))
    to_gb2312 = [0] * (len(GBK_PAIR_LEADS) * len(PAIR_TRAILS))
    for code, char in u.gb18030.items():
        if in_gb_to_big5_range(code):
            continue
        big5 = e.big5(ord(char))
        to_big5[pair_index(code, GBK_PAIR_LEADS)] = 0 if big5 == BIG5_SPACE else big5
        to_gb2312[pair_index(code, GBK_PAIR_LEADS)] = e.gb(ord(char))
    big5_to_gb = [0] * (len(BIG5_PAIR_LEADS) * len(PAIR_TRAILS))
    for code, chars in u.hkscs.items():
        if big5_indexed(code):
            continue
        gb = e.gb(ord(chars[0]))
        big5_to_gb[pair_index(code, BIG5_PAIR_LEADS)] = 0 if gb == GB_SPACE else gb
    return to_big5, to_gb2312, big5_to_gb


def beyond_cell(table, leads, code, today):
    """A flat table's cell as engine/code_tables.cpp makes it."""
    lead, trail = code >> 8, code & 0xFF
    if lead in leads and trail in PAIR_TRAILS and table[pair_index(code, leads)]:
        return table[pair_index(code, leads)]
    return today


def check_exchange(data, u, t, e, beyond, gb_to_big5, big5_to_gb):
    """The rules of the exchange and of the flat tables; a failure stops the generator."""
    to_big5, to_gb2312, hkscs_to_gb = beyond
    gb_today = lambda code: gb_to_big5[gb_index(code)] if in_gb_to_big5_range(code) else BIG5_SPACE
    written_big5 = set(t.to_big5)
    for point, code in e.to_big5_entries.items():
        require(code in written_big5 and code != BIG5_SPACE, f'U+{point:04X} -> 0x{code:04X}')
    for point, code in e.to_gb_entries.items():
        require(code in u.gb2312 and code != GB_SPACE, f'U+{point:04X} -> 0x{code:04X}')
    for target, char, code in EXPECTED_EXCHANGE:
        got = e.big5(ord(char)) if target == 'big5' else e.gb(ord(char))
        require(got == code, f'exchange of {char} to {target}: 0x{got:04X}, not 0x{code:04X}')
    for code in range(0x10000):
        char = u.gb18030.get(code)
        cell = beyond_cell(to_big5, GBK_PAIR_LEADS, code, gb_today(code))
        if in_gb_to_big5_range(code) or char is None:
            require(cell == gb_today(code), f'GB18030 to BIG5 0x{code:04X}')
            require(beyond_cell(to_gb2312, GBK_PAIR_LEADS, code, code) == code,
                    f'GB18030 to GB2312 0x{code:04X}')
        else:
            require(cell == e.big5(ord(char)), f'GB18030 to BIG5 0x{code:04X}')
            require(beyond_cell(to_gb2312, GBK_PAIR_LEADS, code, code) == e.gb(ord(char)),
                    f'GB18030 to GB2312 0x{code:04X}')
        today = code_table_big5_to_gb(big5_to_gb, code)
        cell = beyond_cell(hkscs_to_gb, BIG5_PAIR_LEADS, code, today)
        chars = u.hkscs.get(code)
        if big5_indexed(code) or chars is None:
            require(cell == today, f'BIG5 to GB 0x{code:04X}')
        else:
            require(cell == e.gb(ord(chars[0])), f'BIG5 to GB 0x{code:04X}')
    # 經 (GB18030 0xBD9B, beyond GB2312) is BIG5's 經, and goes to HZ as 经.
    require(beyond_cell(to_big5, GBK_PAIR_LEADS, 0xBD9B, 0) == 0xB867, '經 to BIG5')
    require(beyond_cell(to_gb2312, GBK_PAIR_LEADS, 0xBD9B, 0) == 0xBEAD, '經 to GB2312')


EXCHANGE_HEADER = """\
// Generated by tools/gen_code_tables.py; do not edit.
// Regenerate with: {command}
//
// From the data in tools/data/ (see tools/data/README.md): the code points
// whose exchange differs from unicode_to_big5 and unicode_to_gb (the
// characters of GB18030 and Big5-HKSCS that the code tables do not cover),
// with their code, sorted by code point:
//   exchange_to_big5_entries: {big5} code points;
//   exchange_to_gb_entries: {gb} code points.
//
// Included by engine/exchange.cpp only.
#pragma once

"""

BEYOND_HEADER = """\
// Generated by tools/gen_code_tables.py; do not edit.
// Regenerate with: {command}
//
// From the data in tools/data/ (see tools/data/README.md): the cells of the
// converter's flat tables beyond the code tables, as (code, cell) sorted by
// code; every code not listed keeps the code tables' cell (for
// GB18030_TO_GB2312_PAIRS, the code itself).
//   gb18030_to_big5_beyond: exchange_to_big5 of the GB18030 pairs outside
//     gb_to_big5's range ({big5} cells);
//   gb18030_to_gb2312_beyond: exchange_to_gb of the GB18030 pairs outside
//     the GB2312 box ({gb2312} cells);
//   hkscs_to_gb_beyond: exchange_to_gb of the Big5-HKSCS pairs outside
//     big5_to_gb's table ({hkscs} cells).
//
// Included by engine/code_tables.cpp only, after engine/code_tables.h.
#pragma once

"""


def format_entries(name, entries):
    lines = [f'constexpr ExchangeEntry {name}[] = {{']
    items = sorted(entries.items())
    for start in range(0, len(items), 6):
        lines.append('    ' + ' '.join(f'{{0x{p:04X}, 0x{c:04X}}},' for p, c in items[start:start + 6]))
    lines.append('};')
    return '\n'.join(lines) + '\n'


def format_beyond(name, values, leads):
    """The cells that are not 0, as (code, cell) sorted by code."""
    columns = len(PAIR_TRAILS)
    cells = [((leads[0] + index // columns) << 8 | (PAIR_TRAILS[0] + index % columns), value)
             for index, value in enumerate(values) if value]
    lines = [f'inline constexpr BeyondCell {name}[] = {{']
    for start in range(0, len(cells), 8):
        lines.append('    ' + ' '.join(f'{{0x{code:04X}, 0x{value:04X}}},'
                                       for code, value in cells[start:start + 8]))
    lines.append('};')
    return '\n'.join(lines) + '\n'


def generate_exchange(data, u, t, gb_to_big5, big5_to_gb):
    e = Exchange(data, t)
    beyond = build_beyond_tables(u, e)
    check_exchange(data, u, t, e, beyond, gb_to_big5, big5_to_gb)
    text = EXCHANGE_HEADER.format(command=REGENERATE_COMMAND, big5=len(e.to_big5_entries),
                                  gb=len(e.to_gb_entries))
    text += format_entries('exchange_to_big5_entries', e.to_big5_entries)
    text += '\n'
    text += format_entries('exchange_to_gb_entries', e.to_gb_entries)
    to_big5, to_gb2312, hkscs_to_gb = beyond
    beyond_text = BEYOND_HEADER.format(command=REGENERATE_COMMAND,
                                       big5=sum(1 for v in to_big5 if v),
                                       gb2312=sum(1 for v in to_gb2312 if v),
                                       hkscs=sum(1 for v in hkscs_to_gb if v))
    beyond_text += format_beyond('gb18030_to_big5_beyond', to_big5, GBK_PAIR_LEADS)
    beyond_text += '\n'
    beyond_text += format_beyond('gb18030_to_gb2312_beyond', to_gb2312, GBK_PAIR_LEADS)
    beyond_text += '\n'
    beyond_text += format_beyond('hkscs_to_gb_beyond', hkscs_to_gb, BIG5_PAIR_LEADS)
    return text, beyond_text, e


# ---------------------------------------------------------------------------
# The four-byte forms of the Basic Multilingual Plane, 0x81308130-0x8431A439,
# as flat cells by the form's place among the four-byte codes: its code
# point (gb18030_four_to_unicode), and the BIG5 and GB2312 codes that
# exchange_to_big5 and exchange_to_gb give it, so that the converter reads a
# form with one load.

FOUR_OUTPUT_PATH = os.path.join(REPO_DIR, 'engine', 'four_byte_tables_data.h')

# Cells the table must hold: (form, code point, BIG5 code, GB2312 code).
EXPECTED_FOUR_CELLS = [
    (0x81308130, 0x0080, BIG5_SPACE, GB_SPACE),
    (0x8431A439, 0xFFFF, BIG5_SPACE, GB_SPACE),
]

FOUR_HEADER = """\
// Generated by tools/gen_code_tables.py; do not edit.
// Regenerate with: {command}
//
// From the data in tools/data/ (see tools/data/README.md): for each GB18030
// four-byte form of the Basic Multilingual Plane, 0x81308130-0x8431A439
// ({count} forms, all defined), by its place among the four-byte codes,
// {{code point, exchange_to_big5 of it, exchange_to_gb of it}}:
// {to_big5} forms have a BIG5 code other than the blank, {to_gb} a GB2312
// code other than the blank.
//
// Included by engine/code_tables.cpp only, after engine/code_tables.h.
#pragma once

"""


def build_four_byte_cells(u, e):
    """(code point, BIG5 code, GB2312 code) of each four-byte form of the BMP."""
    points = [0] * (four_byte_index(GB18030_FOUR_BMP_LAST) + 1)
    for first, last, point in u.gb18030_four_runs:
        for index in range(first, last + 1):
            points[index] = point + index - first
    return [(point, e.big5(point), e.gb(point)) for point in points]


def check_four_byte_cells(u, t, cells):
    """The cells against python3's gb18030 codec and the exchange; a failure
    stops the generator."""
    require(len(cells) == len(set(p for p, _, _ in cells)), 'a code point at two four-byte forms')
    written_big5 = set(t.to_big5)
    for index, (point, big5, gb) in enumerate(cells):
        code = four_byte_code(index)
        char = code.to_bytes(4, 'big').decode('gb18030')
        require(len(char) == 1 and ord(char) == point,
                f'0x{code:08X} is U+{point:04X}, the gb18030 codec reads {char!r}')
        require(point == four_to_unicode(u.gb18030_four_runs, code), f'0x{code:08X} runs')
        require(big5 == BIG5_SPACE or big5 in written_big5, f'0x{code:08X} to BIG5 0x{big5:04X}')
        require(gb == GB_SPACE or gb in u.gb2312, f'0x{code:08X} to GB2312 0x{gb:04X}')
    for code, point, big5, gb in EXPECTED_FOUR_CELLS:
        got = cells[four_byte_index(code)]
        require(got == (point, big5, gb), f'0x{code:08X} holds {got}')


def format_four_cells(cells):
    lines = ['const Gb18030FourCell gb18030_four_bmp_cells[GB18030_FOUR_BMP_FORMS] = {']
    for start in range(0, len(cells), 4):
        lines.append('    ' + ' '.join(f'{{0x{p:04X}, 0x{b:04X}, 0x{g:04X}}},'
                                       for p, b, g in cells[start:start + 4]))
    lines.append('};')
    return '\n'.join(lines) + '\n'


def generate_four_byte(u, t, e):
    cells = build_four_byte_cells(u, e)
    check_four_byte_cells(u, t, cells)
    text = FOUR_HEADER.format(command=REGENERATE_COMMAND, count=len(cells),
                              to_big5=sum(1 for _, b, _ in cells if b != BIG5_SPACE),
                              to_gb=sum(1 for _, _, g in cells if g != GB_SPACE))
    return text + format_four_cells(cells)


# ---------------------------------------------------------------------------
# --refresh: rebuild tools/data/ from the installed packages.

OPENCC_DIR = '/usr/share/opencc'
UNIHAN_VARIANTS = '/usr/share/unicode/Unihan_Variants.txt.bz2'

OPENCC_NOTE = """\
# Subset of OpenCC's {name} dictionary: {subset}.
# Source: Debian package libopencc-data {version}, {OPENCC_DIR}/{name}.ocd2,
#   turned into text with: opencc_dict -i {name}.ocd2 -o {name}.txt -f ocd2 -t text
# OpenCC: Copyright 2010-2022 BYVoid and contributors, Apache License 2.0
#   (http://www.apache.org/licenses/LICENSE-2.0). Modified: lines removed only.
# version: {version}
"""

UNIHAN_NOTE = """\
# Subset of the Unicode Character Database's Unihan_Variants.txt: the
# kTraditionalVariant lines that name a BIG5 character (or one with a Taiwan
# form), and the kSimplifiedVariant lines that name a GB2312 character.
# Modified: other lines removed.
# Source: Debian package unicode-data {version}, {path}
# {copyright} Distributed under the Unicode licence
#   (Unicode Data Files and Software), see tools/data/README.md.
# version: {version}
"""

REPERTOIRE_NOTE = """\
# The {name} repertoire: every code of the positions the code tables index
# that python3's '{codec}' codec decodes, with the character.{extra}
# Made with python3 {python}, codec '{codec}' (Python Software Foundation License).
"""


def package_version(package):
    return subprocess.run(['dpkg-query', '-W', '-f=${Version}', package],
                          capture_output=True, text=True, check=True).stdout.strip()


def decode_all(codec, leads, trails, keep):
    chars = {}
    for lead in leads:
        for trail in trails:
            code = (lead << 8) | trail
            try:
                char = bytes([lead, trail]).decode(codec)
            except UnicodeDecodeError:
                continue
            if keep(code):
                chars[code] = char
    return chars


def decode_pairs(codec):
    """Every two-byte code with a lead byte 0x80-0xFF that the codec decodes
    to one character, with that character as the codec gives it."""
    chars = {}
    for lead in range(0x80, 0x100):
        for trail in range(0x100):
            try:
                char = bytes([lead, trail]).decode(codec)
            except UnicodeDecodeError:
                continue
            if len(char) == 1:
                chars[(lead << 8) | trail] = char
    return chars


GBK_NOTE = """\
# Every two-byte code that python3's 'gbk' codec decodes, with the character
# exactly as it decodes it.
# Made with python3 {python}, codec 'gbk' (Python Software Foundation License).
"""

BIG5_BEYOND_NOTE = """\
# The codes that python3's 'big5' codec decodes beyond big5.txt, which holds
# only the positions the code tables take (without their vendor additions),
# with the character: kana, Cyrillic, numbers in circles and in brackets.
# Made with python3 {python}, codec 'big5' (Python Software Foundation License).
"""

CP950_NOTE = """\
# The codes that python3's 'cp950' codec decodes and its 'big5' codec does
# not, with the character. (Where both decode a code, big5's character is
# the one read, also at the {differing} codes where cp950's is another.)
# Made with python3 {python}, codec 'cp950' (Python Software Foundation License).
"""

BIG5_DUPLICATES_NOTE = """\
# The characters that the BIG5 codes of big5.txt, big5_beyond_tables.txt and
# cp950.txt hold more than once: the code that python3's 'big5' encoder gives
# for the character (its 'cp950' encoder where big5 has none), the character,
# and its other codes.
# Made with python3 {python}, codecs 'big5' and 'cp950' (Python Software
# Foundation License).
"""


def refresh_utf8_data(python):
    gbk = decode_pairs('gbk')
    write_data(GBK_FILE, GBK_NOTE.format(python=python),
               [f'0x{c:04X}\t{gbk[c]}' for c in sorted(gbk)])
    big5 = decode_pairs('big5')
    beyond = {c: char for c, char in big5.items() if not big5_indexed(c) or is_excluded_big5(c)}
    write_data(BIG5_BEYOND_FILE, BIG5_BEYOND_NOTE.format(python=python),
               [f'0x{c:04X}\t{beyond[c]}' for c in sorted(beyond)])
    cp950 = decode_pairs('cp950')
    differing = sum(1 for c in cp950 if c in big5 and cp950[c] != big5[c])
    cp950_only = {c: char for c, char in cp950.items() if c not in big5}
    write_data(CP950_FILE, CP950_NOTE.format(python=python, differing=differing),
               [f'0x{c:04X}\t{cp950_only[c]}' for c in sorted(cp950_only)])
    codes_of = {}
    for code, char in sorted({**cp950_only, **big5}.items()):
        codes_of.setdefault(char, []).append(code)
    lines = []
    for char, codes in sorted(codes_of.items(), key=lambda item: item[1]):
        if len(codes) > 1:
            try:
                chosen = int.from_bytes(char.encode('big5'), 'big')
            except UnicodeEncodeError:
                chosen = int.from_bytes(char.encode('cp950'), 'big')
            others = ' '.join(f'0x{c:04X}' for c in codes if c != chosen)
            lines.append(f'0x{chosen:04X}\t{char}\t{others}')
    write_data(BIG5_DUPLICATES_FILE, BIG5_DUPLICATES_NOTE.format(python=python), lines)
    return refresh_reading_data(python, gbk, {**cp950_only, **big5})


GB18030_NOTE = """\
# The two-byte codes that python3's 'gb18030' codec reads otherwise than
# gbk.txt (or that gbk does not read), with gb18030's character. With the
# codes of gbk.txt that are not here they are all 23,940 two-byte codes
# (lead 0x81-0xFE, trail 0x40-0x7E or 0x80-0xFE).
# Made with python3 {python}, codec 'gb18030' (Python Software Foundation License).
"""

GB18030_FOUR_NOTE = """\
# The four-byte codes 0x81308130-0x8431A439 that python3's 'gb18030' codec
# reads (the Basic Multilingual Plane), as runs in which code and code point
# go up together: first code, last code, first code point. Codes count in
# the order of the bytes (the second and fourth 0x30-0x39, the first and
# third 0x81-0xFE). The supplementary planes, 0x90308130-0xE3329A35 for
# U+10000-U+10FFFF, are one such run and are not listed.
# Made with python3 {python}, codec 'gb18030' (Python Software Foundation License).
"""

HKSCS_NOTE = """\
# The two-byte codes that python3's 'big5hkscs' codec reads and its 'big5'
# and 'cp950' codecs do not, with big5hkscs's character (two characters,
# a letter and a combining mark, at four codes).
# Made with python3 {python}, codec 'big5hkscs' (Python Software Foundation License).
"""

GB18030_FOUR_BMP_LAST = 0x8431A439


def four_byte_index(code):
    """The place of a four-byte code among the four-byte codes, from 0x81308130."""
    b1, b2, b3, b4 = code >> 24, (code >> 16) & 0xFF, (code >> 8) & 0xFF, code & 0xFF
    return (((b1 - 0x81) * 10 + (b2 - 0x30)) * 126 + (b3 - 0x81)) * 10 + (b4 - 0x30)


def four_byte_code(index):
    b1, rest = divmod(index, 12600)
    b2, rest = divmod(rest, 1260)
    b3, b4 = divmod(rest, 10)
    return (b1 + 0x81) << 24 | (b2 + 0x30) << 16 | (b3 + 0x81) << 8 | (b4 + 0x30)


def refresh_reading_data(python, gbk, big5_reading):
    gb18030 = {}
    for lead in range(0x81, 0xFF):
        for trail in list(range(0x40, 0x7F)) + list(range(0x80, 0xFF)):
            gb18030[lead << 8 | trail] = bytes([lead, trail]).decode('gb18030')
    beyond = {c: char for c, char in gb18030.items() if gbk.get(c) != char}
    write_data(GB18030_FILE, GB18030_NOTE.format(python=python),
               [f'0x{c:04X}\t{beyond[c]}' for c in sorted(beyond)])
    runs = []
    for index in range(four_byte_index(GB18030_FOUR_BMP_LAST) + 1):
        code = four_byte_code(index)
        try:
            char = code.to_bytes(4, 'big').decode('gb18030')
        except UnicodeDecodeError:
            continue
        if runs and runs[-1][1] == index - 1 and runs[-1][2] + (index - runs[-1][0]) == ord(char):
            runs[-1][1] = index
        else:
            runs.append([index, index, ord(char)])
    write_data(GB18030_FOUR_FILE, GB18030_FOUR_NOTE.format(python=python),
               [f'0x{four_byte_code(first):08X}\t0x{four_byte_code(last):08X}\tU+{point:04X}'
                for first, last, point in runs])
    hkscs = {}
    for lead in range(0x80, 0x100):
        for trail in range(0x100):
            code = lead << 8 | trail
            if code in big5_reading:
                continue
            try:
                hkscs[code] = bytes([lead, trail]).decode('big5hkscs')
            except UnicodeDecodeError:
                pass
    write_data(HKSCS_FILE, HKSCS_NOTE.format(python=python),
               [f'0x{c:04X}\t{hkscs[c]}' for c in sorted(hkscs)])
    return gb18030, hkscs


def write_data(name, header, lines):
    with open(os.path.join(DATA_DIR, name), 'w', encoding='utf-8') as f:
        f.write(header)
        for line in lines:
            f.write(line + '\n')


def refresh():
    os.makedirs(DATA_DIR, exist_ok=True)
    python = '.'.join(str(v) for v in sys.version_info[:3])
    gb = decode_all('gb2312', GB_LEADS, GB_TRAILS, lambda code: True)
    big5 = decode_all('big5', BIG5_LEADS, BIG5_TRAILS, lambda code: not is_excluded_big5(code))
    write_data(GB2312_FILE, REPERTOIRE_NOTE.format(name='GB2312', codec='gb2312', python=python,
                                                  extra=''),
               [f'0x{c:04X}\t{gb[c]}' for c in sorted(gb)])
    write_data(BIG5_FILE, REPERTOIRE_NOTE.format(
        name='BIG5', codec='big5', python=python,
        extra='\n# The vendor additions 0xA3C0-0xA3FE, 0xC6A1-0xC6FE and 0xF9D6-0xF9FE are left out.'),
        [f'0x{c:04X}\t{big5[c]}' for c in sorted(big5)])
    refresh_utf8_data(python)
    gb_chars, big5_chars = set(gb.values()), set(big5.values())

    version = package_version('libopencc-data')
    with tempfile.TemporaryDirectory() as tmp:
        dictionaries = {}
        for name in ('STCharacters', 'TSCharacters', 'TWVariants'):
            out = os.path.join(tmp, name + '.txt')
            subprocess.run(['opencc_dict', '-i', os.path.join(OPENCC_DIR, name + '.ocd2'),
                            '-o', out, '-f', 'ocd2', '-t', 'text'], check=True)
            with open(out, encoding='utf-8') as f:
                dictionaries[name] = [line.rstrip('\n').split('\t') for line in f if '\t' in line]
    tw_keys = {key for key, _ in dictionaries['TWVariants']}
    # Beyond GB2312 and BIG5, GB18030 holds every character and Big5-HKSCS
    # adds its own: their counterparts are the lines that reach BIG5 or GB2312.
    subsets = {
        'STCharacters': ('the lines whose key is a GB2312 character or that name a BIG5 '
                         'character (or one with a Taiwan form)',
                         lambda key, values: key in gb_chars
                         or any(v in big5_chars or v in tw_keys for v in values.split(' '))),
        'TSCharacters': ('the lines whose key is a BIG5 character or has a Taiwan form, '
                         'or that name a GB2312 character',
                         lambda key, values: key in big5_chars or key in tw_keys
                         or any(v in gb_chars for v in values.split(' '))),
        'TWVariants': ('the lines whose key or value is a BIG5 character',
                       lambda key, values: key in big5_chars
                       or any(v in big5_chars for v in values.split(' '))),
    }
    for name, (subset, keep) in subsets.items():
        lines = sorted('\t'.join(entry) for entry in dictionaries[name] if keep(*entry))
        write_data('opencc_' + name + '.txt',
                   OPENCC_NOTE.format(name=name, subset=subset, version=version,
                                      OPENCC_DIR=OPENCC_DIR), lines)

    lines = []
    copyright = '© Unicode, Inc.'
    with bz2.open(UNIHAN_VARIANTS, 'rt', encoding='utf-8') as f:
        for line in f:
            if line.startswith('# ©'):
                copyright = line[2:].strip()
            parts = line.rstrip('\n').split('\t')
            if len(parts) != 3:
                continue
            char = chr(int(parts[0][2:], 16))
            variants = {chr(int(v[2:].split('<')[0], 16)) for v in parts[2].split(' ')}
            if (parts[1] == 'kTraditionalVariant' and variants & (big5_chars | tw_keys)) or \
                    (parts[1] == 'kSimplifiedVariant' and variants & gb_chars):
                lines.append('\t'.join(parts))
    write_data(UNIHAN_FILE, UNIHAN_NOTE.format(version=package_version('unicode-data'),
                                               path=UNIHAN_VARIANTS, copyright=copyright), lines)


# ---------------------------------------------------------------------------

def is_current(path, text):
    """Whether the committed file at path is text; prints the start of the
    difference where it is not."""
    with tempfile.NamedTemporaryFile('w', encoding='utf-8', suffix='.h',
                                     delete=False) as f:
        f.write(text)
        fresh_path = f.name
    try:
        with open(fresh_path, encoding='utf-8') as f:
            fresh = f.read()
        try:
            with open(path, encoding='utf-8') as f:
                committed = f.read()
        except FileNotFoundError:
            committed = ''
    finally:
        os.unlink(fresh_path)
    if fresh == committed:
        return True
    diff = difflib.unified_diff(committed.splitlines(), fresh.splitlines(),
                                os.path.relpath(path, REPO_DIR), 'regenerated',
                                lineterm='', n=1)
    for number, line in enumerate(diff):
        if number == 40:
            print('...')
            break
        print(line)
    return False


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    mode = parser.add_mutually_exclusive_group()
    mode.add_argument('--check', action='store_true',
                      help='fail if a generated header differs from a fresh run')
    mode.add_argument('--refresh', action='store_true',
                      help='rebuild tools/data/ from the installed packages')
    mode.add_argument('--stats', action='store_true', help='print the make-up of the tables')
    args = parser.parse_args()

    if args.refresh:
        refresh()
        print(f'rebuilt {DATA_DIR}; now run: {REGENERATE_COMMAND}')
        return 0
    data = Data()
    text, tables, gb_to_big5, big5_to_gb, gb_kinds, big5_kinds = generate(data)
    utf8_text, utf8_parts, utf8_data, utf8_tables = generate_utf8(gb_to_big5, big5_to_gb)
    exchange_text, beyond_text, exchange = generate_exchange(data, utf8_data, utf8_tables,
                                                             gb_to_big5, big5_to_gb)
    four_text = generate_four_byte(utf8_data, utf8_tables, exchange)
    if args.stats:
        print_stats(data, tables, gb_kinds, big5_kinds)
        print_utf8_stats(utf8_parts, utf8_data, utf8_tables)
        return 0
    outputs = ((OUTPUT_PATH, text), (UTF8_OUTPUT_PATH, utf8_text),
               (EXCHANGE_OUTPUT_PATH, exchange_text), (BEYOND_OUTPUT_PATH, beyond_text),
               (FOUR_OUTPUT_PATH, four_text))
    if args.check:
        stale = [path for path, fresh in outputs if not is_current(path, fresh)]
        for path in stale:
            print(f'{os.path.relpath(path, REPO_DIR)} is out of date; run: {REGENERATE_COMMAND}',
                  file=sys.stderr)
        if stale:
            return 1
        print('the generated headers match tools/data/')
        return 0
    for path, fresh in outputs:
        with open(path, 'w', encoding='utf-8') as f:
            f.write(fresh)
        print(f'wrote {path}')
    return 0


if __name__ == '__main__':
    sys.exit(main())
