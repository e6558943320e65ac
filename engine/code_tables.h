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

// The generated tables, row-major: gb_to_big5_table and big5_to_gb_table.
#include "engine/code_tables_data.h"

// Constant-expression forms of the lookups, from which the converter's flat
// tables are computed at compile time. The index arithmetic of the
// algorithms is held in two small tables per direction:
// the cell of (lead, trail) is row_offset[lead] + column[trail], and a byte
// that has no row or column gives NO_CELL, so that any sum at or above
// NO_CELL means "outside the table". One predictable test replaces the
// bounds tests; the results are those of gb_to_big5 and big5_to_gb.
constexpr uint16_t NO_CELL = 0x8000;

struct CellIndex {
  uint16_t row_offset[256];
  uint16_t column[256];
};

constexpr CellIndex make_gb_cell_index() {
  CellIndex index{};
  for (unsigned b = 0; b < 256; ++b) {
    index.row_offset[b] = b >= 0xA1 && b <= 0xF7 ? static_cast<uint16_t>((b - 0xA1) * GB_TABLE_COLUMNS) : NO_CELL;
    index.column[b] = b >= 0xA1 && b <= 0xFE ? static_cast<uint16_t>(b - 0xA1) : NO_CELL;
  }
  return index;
}

constexpr CellIndex make_big5_cell_index() {
  CellIndex index{};
  for (unsigned b = 0; b < 256; ++b) {
    if (b >= 0xA1 && b <= 0xC6)
      index.row_offset[b] = static_cast<uint16_t>((b - 0xA1) * BIG5_TABLE_COLUMNS);
    else if (b >= 0xC9 && b <= 0xF9)
      index.row_offset[b] = static_cast<uint16_t>((b - 0xA3) * BIG5_TABLE_COLUMNS);
    else
      index.row_offset[b] = NO_CELL;
    if (b >= 0x40 && b <= 0x7E)
      index.column[b] = static_cast<uint16_t>(b - 0x40);
    else if (b >= 0xA1 && b <= 0xFE)
      index.column[b] = static_cast<uint16_t>(b - 0x62);
    else
      index.column[b] = NO_CELL;
  }
  return index;
}

inline constexpr CellIndex GB_CELL_INDEX = make_gb_cell_index();
inline constexpr CellIndex BIG5_CELL_INDEX = make_big5_cell_index();

// Cells that hold each direction's fallback by the tables' own rules: GB2312
// row 0xAA is empty (0xAAA1), and BIG5 0xA3C0 is outside its repertoire. A
// code outside a table reads that cell, so that the lookup needs no branch.
constexpr unsigned GB_FALLBACK_CELL = (0xAA - 0xA1) * GB_TABLE_COLUMNS;
constexpr unsigned BIG5_FALLBACK_CELL = (0xA3 - 0xA1) * BIG5_TABLE_COLUMNS + (0xC0 - 0x62);

constexpr DbcsCode lookup_gb_to_big5(DbcsCode code) {
  unsigned cell = GB_CELL_INDEX.row_offset[code >> 8] + GB_CELL_INDEX.column[code & 0xFF];
  return gb_to_big5_table[cell < NO_CELL ? cell : GB_FALLBACK_CELL];
}

constexpr DbcsCode lookup_big5_to_gb(DbcsCode code) {
  unsigned cell = BIG5_CELL_INDEX.row_offset[code >> 8] + BIG5_CELL_INDEX.column[code & 0xFF];
  return big5_to_gb_table[cell < NO_CELL ? cell : BIG5_FALLBACK_CELL];
}

// The CodeMappers.
DbcsCode gb_to_big5(DbcsCode code);
DbcsCode big5_to_gb(DbcsCode code);
