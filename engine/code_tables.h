// The two constant code tables between GB2312 and BIG5 and their lookups.
// They are the only place where one character becomes another.
#pragma once

#include <cstdint>

#include "engine/encoding.h"

constexpr int GB_TABLE_ROWS = 87;      // leads 0xA1-0xF7
constexpr int GB_TABLE_COLUMNS = 94;   // trails 0xA1-0xFE
constexpr int BIG5_TABLE_ROWS = 87;    // leads 0xA1-0xC6, 0xC9-0xF9
constexpr int BIG5_TABLE_COLUMNS = 157;  // trails 0x40-0x7E, 0xA1-0xFE

constexpr DbcsCode BIG5_IDEOGRAPHIC_SPACE = 0xA140;
constexpr DbcsCode GB_IDEOGRAPHIC_SPACE = 0xA1A1;

// Generated data (engine/code_tables_data.cpp), row-major.
extern const uint16_t gb_to_big5_table[GB_TABLE_ROWS * GB_TABLE_COLUMNS];
extern const uint16_t big5_to_gb_table[BIG5_TABLE_ROWS * BIG5_TABLE_COLUMNS];

// Inline forms of the lookups, for the converter's inner loop.
inline DbcsCode lookup_gb_to_big5(DbcsCode code) {
  unsigned lead = code >> 8;
  unsigned trail = code & 0xFF;
  if (lead < 0xA1 || lead > 0xF7 || trail < 0xA1 || trail > 0xFE)
    return BIG5_IDEOGRAPHIC_SPACE;
  return gb_to_big5_table[(lead - 0xA1) * GB_TABLE_COLUMNS + (trail - 0xA1)];
}

inline DbcsCode lookup_big5_to_gb(DbcsCode code) {
  unsigned lead = code >> 8;
  unsigned trail = code & 0xFF;
  if (lead < 0xA1 || lead > 0xF9 || trail < 0x40 || trail > 0xFE)
    return GB_IDEOGRAPHIC_SPACE;
  if (lead == 0xC7 || lead == 0xC8) return GB_IDEOGRAPHIC_SPACE;
  if (trail >= 0x7F && trail <= 0xA0) return GB_IDEOGRAPHIC_SPACE;
  unsigned row = lead <= 0xC6 ? lead - 0xA1 : lead - 0xA3;
  unsigned column = trail <= 0x7E ? trail - 0x40 : trail - 0x62;
  return big5_to_gb_table[row * BIG5_TABLE_COLUMNS + column];
}

// The CodeMappers.
DbcsCode gb_to_big5(DbcsCode code);
DbcsCode big5_to_gb(DbcsCode code);
