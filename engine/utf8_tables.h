// The character tables between the double-byte sets and Unicode, and their
// lookups: a GB or BIG5 pair (or a GB18030 four-byte code) to its character,
// and a character to the code that a GB (or HZ) or a BIG5 output writes for it. Constant data generated
// by tools/gen_code_tables.py (engine/utf8_tables_data.h); each lookup is a
// bounds test and at most two loads.
#pragma once

#include <cstdint>

#include "engine/code_tables.h"
#include "engine/encoding.h"

// The rows and columns of the pair tables: a row per lead byte, a column per
// trail byte 0x40-0xFE.
constexpr unsigned GBK_FIRST_LEAD = 0x81;
constexpr unsigned GBK_PAIR_ROWS = 126;   // leads 0x81-0xFE
constexpr unsigned BIG5_FIRST_LEAD = 0x87;
constexpr unsigned BIG5_PAIR_ROWS = 120;  // leads 0x87-0xFE
constexpr unsigned PAIR_FIRST_TRAIL = 0x40;
constexpr unsigned PAIR_COLUMNS = 191;    // trails 0x40-0xFE

// The character of each pair as a UTF-16 code unit, 0 where the set defines
// none. Every GBK and GB18030 pair is in the Basic Multilingual Plane; a
// BIG5 cell from BIG5_SIDE_MARK on (a surrogate, never a character) names
// the entry of big5_side_characters that holds the pair's reading.
extern const uint16_t gbk_to_unicode_table[GBK_PAIR_ROWS * PAIR_COLUMNS];
extern const uint16_t gb18030_to_unicode_table[GBK_PAIR_ROWS * PAIR_COLUMNS];
extern const uint16_t big5_to_unicode_table[BIG5_PAIR_ROWS * PAIR_COLUMNS];

constexpr unsigned BIG5_SIDE_MARK = 0xD800;
constexpr unsigned BIG5_SIDE_LIMIT = 0x800;

// The Big5-HKSCS pairs beyond the Basic Multilingual Plane, and the four
// that read as a letter and a combining mark (0x8862 is U+00CA U+0304).
struct Big5SideCharacter {
  uint32_t code_point;
  uint32_t combining_mark;  // 0 for all but those four
};
extern const Big5SideCharacter big5_side_characters[];

// The code written for each code point U+0000-U+FFFF: the page index, by the
// code point's high byte, names a page of 256 codes, which its low byte
// indexes.
extern const uint8_t unicode_to_gb_page_index[256];
extern const uint16_t unicode_to_gb_pages[][256];
extern const uint8_t unicode_to_big5_page_index[256];
extern const uint16_t unicode_to_big5_pages[][256];

// The character of a GB pair, read as GBK: GB2312, but 0xA1A4 is U+00B7 and
// 0xA1AA U+2014, and GBK's characters beyond GB2312 (0xE946 is U+9555).
// The same for the pairs of HZ input, their seven-bit passages made
// eight-bit first. 0 where GBK defines no character, also for a trail byte
// below 0x80 (which may then be a character of its own: the caller decides).
inline uint16_t gbk_pair_to_unicode(uint8_t lead, uint8_t trail) {
  unsigned row = lead - GBK_FIRST_LEAD;
  unsigned column = trail - PAIR_FIRST_TRAIL;
  if (row >= GBK_PAIR_ROWS || column >= PAIR_COLUMNS) return 0;
  return gbk_to_unicode_table[row * PAIR_COLUMNS + column];
}

// The character of a two-byte GB18030 code, as Python's gb18030 codec reads
// it: GBK, but 0xA2E3 is U+20AC, and every other pair (lead 0x81-0xFE, trail
// 0x40-0x7E or 0x80-0xFE) has a character too, many in the private use area.
// 0 for a trail byte below 0x40, 0x7F or 0xFF, and a lead outside 0x81-0xFE.
inline uint16_t gb18030_pair_to_unicode(uint8_t lead, uint8_t trail) {
  unsigned row = lead - GBK_FIRST_LEAD;
  unsigned column = trail - PAIR_FIRST_TRAIL;
  if (row >= GBK_PAIR_ROWS || column >= PAIR_COLUMNS) return 0;
  return gb18030_to_unicode_table[row * PAIR_COLUMNS + column];
}

// The code point of a GB18030 four-byte code (first and third bytes
// 0x81-0xFE, second and fourth 0x30-0x39): 0x81308130-0x8431A439 are the
// Basic Multilingual Plane's characters that no pair holds (0x82308235 is
// U+34B2), 0x90308130-0xE3329A35 are U+10000-U+10FFFF. 0 for any other
// four bytes. A binary search over runs: for the rare four-byte codes only.
uint32_t gb18030_four_to_unicode(uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4);

// The character of a BIG5 pair: big5's, and where big5 defines none, cp950's
// (0xF9D6 is U+7881, 0xA3E1 U+20AC), and where neither does, big5hkscs's
// (0x96F5 is U+57D7, 0x8745 U+27267); for the four pairs
// that big5hkscs reads as two characters, the first. 0 where none defines one.
inline uint32_t big5_pair_to_unicode(uint8_t lead, uint8_t trail) {
  unsigned row = lead - BIG5_FIRST_LEAD;
  unsigned column = trail - PAIR_FIRST_TRAIL;
  if (row >= BIG5_PAIR_ROWS || column >= PAIR_COLUMNS) return 0;
  unsigned unit = big5_to_unicode_table[row * PAIR_COLUMNS + column];
  if (unit - BIG5_SIDE_MARK < BIG5_SIDE_LIMIT) [[unlikely]]
    return big5_side_characters[unit - BIG5_SIDE_MARK].code_point;
  return unit;
}

// The second character of the four BIG5 pairs that big5hkscs reads as two
// (0x8862 0x8864 0x88A3 0x88A5: U+0304 or U+030C), 0 for every other pair.
inline uint32_t big5_pair_combining_mark(uint8_t lead, uint8_t trail) {
  unsigned row = lead - BIG5_FIRST_LEAD;
  unsigned column = trail - PAIR_FIRST_TRAIL;
  if (row >= BIG5_PAIR_ROWS || column >= PAIR_COLUMNS) return 0;
  unsigned unit = big5_to_unicode_table[row * PAIR_COLUMNS + column];
  if (unit - BIG5_SIDE_MARK < BIG5_SIDE_LIMIT) [[unlikely]]
    return big5_side_characters[unit - BIG5_SIDE_MARK].combining_mark;
  return 0;
}

// The GB2312 code that a GB or HZ output writes for a code point: its own
// code where GB2312 holds it (U+00B7 and U+30FB are both 0xA1A4, U+2014 and
// U+2015 both 0xA1AA); else, where BIG5 holds it, big5_to_gb of its BIG5
// code; else the full-width blank 0xA1A1. Always a GB2312 code: also ASCII,
// which the caller copies as it is, a surrogate and a code point beyond the
// Basic Multilingual Plane give the blank.
inline DbcsCode unicode_to_gb(uint32_t code_point) {
  if (code_point > 0xFFFF) return GB_IDEOGRAPHIC_SPACE;
  return unicode_to_gb_pages[unicode_to_gb_page_index[code_point >> 8]][code_point & 0xFF];
}

// The BIG5 code that a BIG5 output writes for a code point: its own code
// where the BIG5 of big5_pair_to_unicode holds it (for the twelve characters
// held at two codes, the one Python's big5 codec writes: U+FF0F is 0xA241,
// not 0xA1FE); else, where GB2312 holds it, gb_to_big5 of its GB2312 code;
// else the full-width blank 0xA140. Always a BIG5 code: also ASCII, which the
// caller copies as it is, a surrogate and a code point beyond the Basic
// Multilingual Plane give the blank.
inline DbcsCode unicode_to_big5(uint32_t code_point) {
  if (code_point > 0xFFFF) return BIG5_IDEOGRAPHIC_SPACE;
  return unicode_to_big5_pages[unicode_to_big5_page_index[code_point >> 8]][code_point & 0xFF];
}
