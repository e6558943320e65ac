// The two constant code tables between GB2312 and BIG5 and their lookups.
// They are the only place where one character becomes another.
#pragma once

#include <bit>
#include <cstdint>

#include "engine/encoding.h"

constexpr int GB_TABLE_ROWS = 87;      // leads 0xA1-0xF7
constexpr int GB_TABLE_COLUMNS = 94;   // trails 0xA1-0xFE
constexpr int BIG5_TABLE_ROWS = 87;    // leads 0xA1-0xC6, 0xC9-0xF9
constexpr int BIG5_TABLE_COLUMNS = 157;  // trails 0x40-0x7E, 0xA1-0xFE

constexpr DbcsCode BIG5_IDEOGRAPHIC_SPACE = 0xA140;
constexpr DbcsCode GB_IDEOGRAPHIC_SPACE = 0xA1A1;

// The generated tables, row-major: gb_to_big5_table and big5_to_gb_table.
#include "engine/code_tables_data.h"

// The two lookups, exactly as their algorithms read: bounds tests first,
// then the row and column of the cell. Constant expressions, so that the
// converter's flat tables below are computed from them by the compiler.
constexpr DbcsCode gb_to_big5(DbcsCode code) {
  unsigned lead = code >> 8;
  unsigned trail = code & 0xFF;
  if (lead < 0xA1 || lead > 0xF7 || trail < 0xA1 || trail > 0xFE) return BIG5_IDEOGRAPHIC_SPACE;
  return gb_to_big5_table[(lead - 0xA1) * GB_TABLE_COLUMNS + (trail - 0xA1)];
}

constexpr DbcsCode big5_to_gb(DbcsCode code) {
  unsigned lead = code >> 8;
  unsigned trail = code & 0xFF;
  if (lead < 0xA1 || lead > 0xF9 || trail < 0x40 || trail > 0xFE) return GB_IDEOGRAPHIC_SPACE;
  if (lead == 0xC7 || lead == 0xC8) return GB_IDEOGRAPHIC_SPACE;
  if (trail >= 0x7F && trail <= 0xA0) return GB_IDEOGRAPHIC_SPACE;
  unsigned row = lead <= 0xC6 ? lead - 0xA1 : lead - 0xA3;
  unsigned column = trail <= 0x7E ? trail - 0x40 : trail - 0x62;
  return big5_to_gb_table[row * BIG5_TABLE_COLUMNS + column];
}

// A mapper as a flat table over every code, as the converter reads it: both
// the index and the entry are a code's two bytes as they stand in memory
// (lead byte first), so that a character costs one 16-bit read of the
// input, one of the table and one write. 128 KiB; only the rows that a text
// uses are ever touched.
struct CodePairs {
  uint16_t pair[0x10000];
};

// A code's two bytes, lead byte first, read as one 16-bit word in memory.
constexpr uint16_t code_in_memory_order(DbcsCode code) {
  if constexpr (std::endian::native == std::endian::little)
    return static_cast<uint16_t>(code >> 8 | (code & 0xFF) << 8);
  else
    return code;
}

template <typename Mapper>
constexpr CodePairs make_code_pairs(Mapper mapper) {
  CodePairs pairs{};
  for (unsigned code = 0; code < 0x10000; ++code)
    pairs.pair[code_in_memory_order(static_cast<DbcsCode>(code))] =
        code_in_memory_order(mapper(static_cast<DbcsCode>(code)));
  return pairs;
}

// The converter's flat tables (engine/code_tables.cpp). Inside the code
// tables' ranges each holds the code tables' cell; beyond them, the exchange
// of engine/exchange.h of the character the code reads as.
// GB_TO_BIG5_PAIRS: gb_to_big5, for the pairs of HZ passages.
extern const CodePairs GB_TO_BIG5_PAIRS;
// GB18030_TO_BIG5_PAIRS: gb_to_big5 inside its range; elsewhere
// exchange_to_big5 of the GB18030 pair's character (0xBD9B 經 is BIG5's 經),
// else the blank. For GB text outside passages to BIG5.
extern const CodePairs GB18030_TO_BIG5_PAIRS;
// GB18030_TO_GB2312_PAIRS: the code itself inside the GB2312 box (leads
// 0xA1-0xF7, trails 0xA1-0xFE); elsewhere exchange_to_gb of the GB18030
// pair's character (經 is 经); the code itself where GB18030 defines no pair.
// For GB text to HZ.
extern const CodePairs GB18030_TO_GB2312_PAIRS;
// BIG5_TO_GB_PAIRS: big5_to_gb inside its table; elsewhere exchange_to_gb of
// the Big5-HKSCS character where big5 and cp950 define none, else the blank.
// For BIG5 text to GB and to HZ.
extern const CodePairs BIG5_TO_GB_PAIRS;

// A cell of those tables as a mapper, for the slow paths and the tests.
DbcsCode gb18030_to_big5(DbcsCode code);     // GB18030_TO_BIG5_PAIRS
DbcsCode gb18030_to_gb2312(DbcsCode code);   // GB18030_TO_GB2312_PAIRS
DbcsCode big5_hkscs_to_gb(DbcsCode code);    // BIG5_TO_GB_PAIRS
