// The two code tables over their whole extent: what the lookups read, what
// every value may be, the symbol rows cell by cell, the cells the program
// relies on, how big5_to_gb follows from gb_to_big5, and that no character
// turns into a blank while the other set holds it.
#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "engine/code_tables.h"

namespace {

std::string hex(unsigned code) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", code);
  return text;
}

// Every GB2312 position in table order, and every BIG5 position.
std::vector<DbcsCode> all_gb_positions() {
  std::vector<DbcsCode> codes;
  for (unsigned lead = 0xA1; lead <= 0xF7; ++lead)
    for (unsigned trail = 0xA1; trail <= 0xFE; ++trail)
      codes.push_back(static_cast<DbcsCode>(lead << 8 | trail));
  return codes;
}

std::vector<DbcsCode> all_big5_positions() {
  std::vector<DbcsCode> codes;
  for (unsigned lead = 0xA1; lead <= 0xF9; ++lead) {
    if (lead == 0xC7 || lead == 0xC8) continue;
    for (unsigned trail = 0x40; trail <= 0xFE; ++trail)
      if (trail <= 0x7E || trail >= 0xA1)
        codes.push_back(static_cast<DbcsCode>(lead << 8 | trail));
  }
  return codes;
}

bool big5_indexed(unsigned code) {
  unsigned lead = code >> 8, trail = code & 0xFF;
  return lead >= 0xA1 && lead <= 0xF9 && lead != 0xC7 && lead != 0xC8 &&
         ((trail >= 0x40 && trail <= 0x7E) || (trail >= 0xA1 && trail <= 0xFE));
}

bool big5_excluded(unsigned code) {
  return (code >= 0xA3C0 && code <= 0xA3FE) || (code >= 0xC6A1 && code <= 0xC6FE) ||
         (code >= 0xF9D6 && code <= 0xF9FE);
}

// The positions of GB2312 that hold no character.
bool gb2312_empty(unsigned code) {
  static const unsigned empty_ranges[][2] = {
      {0xA2A1, 0xA2B0}, {0xA2E3, 0xA2E4}, {0xA2EF, 0xA2F0}, {0xA2FD, 0xA2FE},
      {0xA4F4, 0xA4FE}, {0xA5F7, 0xA5FE}, {0xA6B9, 0xA6C0}, {0xA6D9, 0xA6FE},
      {0xA7C2, 0xA7D0}, {0xA7F2, 0xA7FE}, {0xA8BB, 0xA8C4}, {0xA8EA, 0xA8FE},
      {0xA9A1, 0xA9A3}, {0xA9F0, 0xA9FE}, {0xAAA1, 0xAFFE}, {0xD7FA, 0xD7FE},
  };
  for (const auto& range : empty_ranges)
    if (code >= range[0] && code <= range[1]) return true;
  return false;
}

bool gb2312_character(unsigned code) {
  unsigned lead = code >> 8, trail = code & 0xFF;
  return lead >= 0xA1 && lead <= 0xF7 && trail >= 0xA1 && trail <= 0xFE && !gb2312_empty(code);
}

bool gb_hanzi(unsigned code) { return code >= 0xB0A1; }

struct Cell {
  DbcsCode from;
  DbcsCode to;
  const char* what;
};

// ---------------------------------------------------------------------------
// The lookups.

// Walking the positions in order must meet the table cells one after another:
// this pins the row and column arithmetic of both lookups at every cell.
TEST(CodeTableLookup, ReadsTheCellsInRowMajorOrder) {
  size_t index = 0;
  for (DbcsCode code : all_gb_positions()) {
    ASSERT_EQ(gb_to_big5(code), gb_to_big5_table[index]) << hex(code);
    ++index;
  }
  EXPECT_EQ(index, static_cast<size_t>(GB_TABLE_ROWS * GB_TABLE_COLUMNS));
  index = 0;
  for (DbcsCode code : all_big5_positions()) {
    ASSERT_EQ(big5_to_gb(code), big5_to_gb_table[index]) << hex(code);
    ++index;
  }
  EXPECT_EQ(index, static_cast<size_t>(BIG5_TABLE_ROWS * BIG5_TABLE_COLUMNS));
}

TEST(CodeTableLookup, EdgeCellsAndIndexes) {
  EXPECT_EQ(gb_to_big5(0xA1A1), gb_to_big5_table[0]);
  EXPECT_EQ(gb_to_big5(0xF7FE), gb_to_big5_table[8177]);
  EXPECT_EQ(gb_to_big5(0xF7FE), BIG5_IDEOGRAPHIC_SPACE);  // 齄
  EXPECT_EQ(big5_to_gb(0xA140), big5_to_gb_table[0]);
  EXPECT_EQ(big5_to_gb(0xC67E), big5_to_gb_table[5871]);  // row 37, column 62
  EXPECT_EQ(big5_to_gb(0xC940), big5_to_gb_table[5966]);  // row 38, column 0
  EXPECT_EQ(big5_to_gb(0xF9FE), big5_to_gb_table[13658]);
  EXPECT_EQ(big5_to_gb(0xF9FE), GB_IDEOGRAPHIC_SPACE);
}

// Codes outside a table give the other set's blank without reading it.
TEST(CodeTableLookup, CodesOutsideTablesGiveTheBlank) {
  for (unsigned code = 0; code <= 0xFFFF; ++code) {
    if (!gb2312_character(code) && !gb2312_empty(code)) {
      ASSERT_EQ(gb_to_big5(static_cast<DbcsCode>(code)), BIG5_IDEOGRAPHIC_SPACE) << hex(code);
    }
    if (!big5_indexed(code)) {
      ASSERT_EQ(big5_to_gb(static_cast<DbcsCode>(code)), GB_IDEOGRAPHIC_SPACE) << hex(code);
    }
  }
  for (DbcsCode code : std::initializer_list<DbcsCode>{0x00A1, 0xA0FE, 0xF8A1, 0xFFFE, 0xB0A0, 0xB0FF, 0xA1FF, 0x0000, 0xFFFF})
    EXPECT_EQ(gb_to_big5(code), BIG5_IDEOGRAPHIC_SPACE) << hex(code);
  for (DbcsCode code : std::initializer_list<DbcsCode>{0xC740, 0xC8FE, 0xA17F, 0xA1A0, 0xA13F, 0xA0FE, 0xFA40, 0xA1FF})
    EXPECT_EQ(big5_to_gb(code), GB_IDEOGRAPHIC_SPACE) << hex(code);
}

// ---------------------------------------------------------------------------
// What every value may be.

TEST(CodeTableValues, GbToBig5IndexedAndNotExcluded) {
  for (DbcsCode code : all_gb_positions()) {
    DbcsCode value = gb_to_big5(code);
    EXPECT_TRUE(big5_indexed(value)) << hex(code) << " -> " << hex(value);
    EXPECT_FALSE(big5_excluded(value)) << hex(code) << " -> " << hex(value);
    if (gb2312_empty(code)) {
      EXPECT_EQ(value, BIG5_IDEOGRAPHIC_SPACE) << hex(code);
    }
  }
}

TEST(CodeTableValues, Big5ToGbGivesGb2312Characters) {
  for (DbcsCode code : all_big5_positions()) {
    DbcsCode value = big5_to_gb(code);
    EXPECT_TRUE(gb2312_character(value)) << hex(code) << " -> " << hex(value);
    if (big5_excluded(code)) {
      EXPECT_EQ(value, GB_IDEOGRAPHIC_SPACE) << hex(code);
    }
  }
}

// ---------------------------------------------------------------------------
// Symbol rows 0xA1-0xA9 of gb_to_big5, cell by cell.

// Symbols that BIG5 lacks, given a BIG5 symbol of like shape.
const Cell look_alikes[] = {
    {0xA1A7, 0xA14C, "¨"}, {0xA1AA, 0xA277, "―"}, {0xA1AB, 0xA1E3, "～"}, {0xA1AC, 0xA1FC, "‖"},
    {0xA1C3, 0xA14A, "∶"}, {0xA1C4, 0xA34E, "∧"}, {0xA1C6, 0xA355, "∑"}, {0xA1C7, 0xA353, "∏"},
    {0xA1D1, 0xA1F3, "⊙"}, {0xA1D6, 0xA1DC, "≈"}, {0xA1DC, 0xA1D8, "≤"}, {0xA1DD, 0xA1D9, "≥"},
    {0xA1E5, 0xA1AA, "″"}, {0xA1E9, 0xA246, "￠"}, {0xA1EA, 0xA247, "￡"}, {0xA1FE, 0xA2A4, "〓"},
    {0xA3A2, 0xA1A9, "＂"}, {0xA3A7, 0xA1AC, "＇"}, {0xA3DB, 0xA1A3, "［"}, {0xA3DD, 0xA1A4, "］"},
    {0xA3DE, 0xA173, "＾"}, {0xA3E0, 0xA1AB, "｀"},
};

// Symbols that BIG5 holds, which go to that symbol rather than to a
// look-alike or the blank (・ and ·, ￥ and ¥ count as one symbol each).
const Cell same_symbols_not_look_alikes[] = {
    {0xA1A4, 0xA150, "・ ·, not ﹒"},
    {0xA1A5, 0xA3BC, "ˉ, not ‾"},
    {0xA1A6, 0xA3BE, "ˇ, not the blank"},
    {0xA1CD, 0xA1E6, "⊥, not the blank"},
    {0xA1CE, 0xA1FC, "∥, not the blank"},
    {0xA3A4, 0xA244, "￥ ¥, not the blank"},
    {0xA3BB, 0xA146, "；, not ﹔"},
    {0xA3DF, 0xA1C4, "＿, not ╴"},
    {0xA3FB, 0xA161, "｛, not ﹛"},
    {0xA3FC, 0xA155, "｜, not ︱"},
    {0xA3FD, 0xA162, "｝, not ﹜"},
    {0xA3FE, 0xA1C3, "￣, not ‾"},
};

const Cell light_lines[] = {
    {0xA9A4, 0xA277, "─"}, {0xA9A6, 0xA278, "│"}, {0xA9B0, 0xA27A, "┌"}, {0xA9B4, 0xA27B, "┐"},
    {0xA9B8, 0xA27C, "└"}, {0xA9BC, 0xA27D, "┘"}, {0xA9C0, 0xA275, "├"}, {0xA9C8, 0xA274, "┤"},
    {0xA9D0, 0xA273, "┬"}, {0xA9D8, 0xA272, "┴"}, {0xA9E0, 0xA271, "┼"},
};

// Symbols without counterpart in rows 0xA1 and 0xA3.
const DbcsCode symbols_without_counterpart[] = {
    0xA1A9, 0xA1BC, 0xA1BD, 0xA1C5, 0xA1CA, 0xA1CB, 0xA1D0, 0xA1D5,
    0xA1D7, 0xA1D8, 0xA1DA, 0xA1DB, 0xA1E8, 0xA1EB, 0xA1ED,
};

struct Run {
  DbcsCode first, last, target;
};

const Run symbol_runs[] = {
    {0xA2F1, 0xA2FA, 0xA2B9},  // Ⅰ-Ⅹ
    {0xA3B0, 0xA3B9, 0xA2AF},  // ０-９
    {0xA3C1, 0xA3DA, 0xA2CF},  // Ａ-Ｚ
    {0xA3E1, 0xA3F6, 0xA2E9},  // ａ-ｖ
    {0xA3F7, 0xA3FA, 0xA340},  // ｗ-ｚ
    {0xA6A1, 0xA6B8, 0xA344},  // Α-Ω
    {0xA6C1, 0xA6D8, 0xA35C},  // α-ω
    {0xA8C5, 0xA8CF, 0xA374},  // ㄅ-ㄏ
    {0xA8D0, 0xA8E9, 0xA3A1},  // ㄐ-ㄩ
};

// A few cells of the symbols that BIG5 holds as they are.
const Cell same_symbols[] = {
    {0xA1A2, 0xA142, "、"}, {0xA1A3, 0xA143, "。"}, {0xA1AD, 0xA14B, "…"}, {0xA1B0, 0xA1A7, "“"},
    {0xA1BE, 0xA169, "【"}, {0xA1C1, 0xA1D1, "×"}, {0xA1E3, 0xA258, "°"}, {0xA1E4, 0xA1AC, "′"},
    {0xA1E6, 0xA24A, "℃"}, {0xA1FA, 0xA1F7, "→"}, {0xA3A1, 0xA149, "！"}, {0xA3AC, 0xA141, "，"},
    {0xA3AF, 0xA1FE, "／ (the first of two)"}, {0xA3DC, 0xA240, "＼ (the first of two)"},
};

// What the rules say a cell of rows 0xA1-0xA9 holds; 0 where the rules want
// the same symbol without naming its code (the punctuation of rows 0xA1, 0xA3).
std::map<DbcsCode, DbcsCode> expected_symbol_rows() {
  std::map<DbcsCode, DbcsCode> expected;
  for (unsigned lead = 0xA1; lead <= 0xA9; ++lead)
    for (unsigned trail = 0xA1; trail <= 0xFE; ++trail) {
      DbcsCode code = static_cast<DbcsCode>(lead << 8 | trail);
      bool by_rule_only = lead != 0xA1 && lead != 0xA3;
      expected[code] = by_rule_only ? BIG5_IDEOGRAPHIC_SPACE : 0;
    }
  expected[0xA1A1] = BIG5_IDEOGRAPHIC_SPACE;
  for (DbcsCode code : symbols_without_counterpart) expected[code] = BIG5_IDEOGRAPHIC_SPACE;
  for (const Cell& cell : look_alikes) expected[cell.from] = cell.to;
  for (const Cell& cell : light_lines) expected[cell.from] = cell.to;
  for (const Cell& cell : same_symbols) expected[cell.from] = cell.to;
  for (const Cell& cell : same_symbols_not_look_alikes) expected[cell.from] = cell.to;
  for (const Run& run : symbol_runs)
    for (DbcsCode code = run.first; code <= run.last; ++code)
      expected[code] = static_cast<DbcsCode>(run.target + (code - run.first));
  return expected;
}

TEST(CodeTableSymbols, RowsA1ToA9CellByCell) {
  for (const auto& [code, expected] : expected_symbol_rows()) {
    DbcsCode value = gb_to_big5(code);
    if (expected != 0) {
      EXPECT_EQ(value, expected) << hex(code) << " gives " << hex(value);
    } else {
      // The same symbol: a BIG5 symbol that comes back as this code.
      EXPECT_LT(value, 0xA440) << hex(code);
      EXPECT_NE(value, BIG5_IDEOGRAPHIC_SPACE) << hex(code);
      EXPECT_EQ(big5_to_gb(value), code) << hex(code) << " gives " << hex(value);
    }
  }
}

// The same symbol both ways, wherever the other set holds it.
TEST(CodeTableSymbols, SameSymbolWhereOtherSetHoldsIt) {
  for (const Cell& cell : same_symbols_not_look_alikes) {
    EXPECT_EQ(gb_to_big5(cell.from), cell.to)
        << hex(cell.from) << " " << cell.what << " gives " << hex(gb_to_big5(cell.from));
    EXPECT_EQ(big5_to_gb(cell.to), cell.from)
        << hex(cell.to) << " " << cell.what << " gives " << hex(big5_to_gb(cell.to));
  }
  // BIG5 symbols that a GB2312 look-alike reaches too, or that only the
  // equivalent ・ and ￥ name: the same symbol, not the look-alike.
  const Cell big5_same_symbols[] = {
      {0xA150, 0xA1A4, "· ・, not the blank"},
      {0xA1FC, 0xA1CE, "∥, not ‖"},
      {0xA244, 0xA3A4, "¥ ￥, not the blank"},
      {0xA277, 0xA9A4, "─, not ―"},
      {0xA34E, 0xA6AB, "Λ, not ∧"},
      {0xA353, 0xA6B0, "Π, not ∏"},
      {0xA355, 0xA6B2, "Σ, not ∑"},
  };
  for (const Cell& cell : big5_same_symbols)
    EXPECT_EQ(big5_to_gb(cell.from), cell.to)
        << hex(cell.from) << " " << cell.what << " gives " << hex(big5_to_gb(cell.from));
}

// The BIG5 look-alikes that the symbols above took before: no GB2312 code
// reaches them now, and each still comes back as the symbol it stood for.
TEST(CodeTableSymbols, UnreachedLookAlikesAreNotLost) {
  const Cell look_alikes_left[] = {
      {0xA14F, 0xA1A4, "﹒ ・"}, {0xA1C2, 0xA1A5, "‾ ˉ, the lower of ˉ and ￣"},
      {0xA151, 0xA3BB, "﹔ ；"}, {0xA15A, 0xA3DF, "╴ ＿"},
      {0xA1A1, 0xA3FB, "﹛ ｛"}, {0xA157, 0xA3FC, "︱ ｜"},
      {0xA1A2, 0xA3FD, "﹜ ｝"},
  };
  std::map<DbcsCode, DbcsCode> reached_by;
  for (DbcsCode code : all_gb_positions()) reached_by.emplace(gb_to_big5(code), code);
  for (const Cell& cell : look_alikes_left) {
    EXPECT_EQ(reached_by.count(cell.from), 0u) << hex(cell.from) << " " << cell.what;
    EXPECT_EQ(big5_to_gb(cell.from), cell.to)
        << hex(cell.from) << " " << cell.what << " gives " << hex(big5_to_gb(cell.from));
  }
}

TEST(CodeTableSymbols, BlankSurvivesBothDirections) {
  EXPECT_EQ(gb_to_big5(0xA1A1), BIG5_IDEOGRAPHIC_SPACE);
  EXPECT_EQ(big5_to_gb(0xA140), GB_IDEOGRAPHIC_SPACE);
  // 0xA1A1 is a blank in GB2312 but ﹛ in BIG5, which comes back as ｛.
  EXPECT_EQ(big5_to_gb(0xA1A1), 0xA3FB);
  EXPECT_EQ(gb_to_big5(0xA4A2), BIG5_IDEOGRAPHIC_SPACE);  // hiragana
}

// ---------------------------------------------------------------------------
// Hanzi of gb_to_big5.

const Cell gb_hanzi_cells[] = {
    {0xB0A1, 0xB0DA, "啊, the first hanzi"},
    {0xB9FA, 0xB0EA, "国 國"},
    {0xC3C5, 0xAAF9, "门 門"},
    {0xD2B6, 0xB8AD, "叶 葉"},
    {0xB7A2, 0xB56F, "发 發, not 髮"},
    {0xB8B4, 0xB45F, "复 復, not 複"},
    {0xC0FA, 0xBEFA, "历 歷, not 曆"},
    {0xCAF5, 0xA5BA, "术 朮, not 術"},
    {0xBAF3, 0xA65A, "后 stays 后"},
    {0xB8C9, 0xA47A, "干 stays 干"},
    {0xC0EF, 0xA8BD, "里 stays 里"},
    {0xCCA8, 0xA578, "台 stays 台"},
    {0xB6F9, 0xA8E0, "儿 兒, although BIG5 holds 儿"},
    {0xCDF2, 0xB855, "万 萬, although BIG5 holds 万"},
    {0xD3EB, 0xBB50, "与 與, although BIG5 holds 与"},
    {0xC8FE, 0xA454, "叁 三"},
    {0xD7C5, 0xB5DB, "着 著"},
    {0xCAAE, 0xA451, "十 among the hanzi, not the symbol 0xA2CC"},
    {0xD8A6, 0xA4CA, "卅 among the hanzi, not the symbol 0xA2CE"},
    // BIG5 holds these in the same form.
    {0xF5DF, 0xBFE5, "踹"},
    {0xD9E0, 0xC9F8, "汆"},
    // Only the BIG5 side's data relates these two.
    {0xF0CB, 0xF5AC, "鹚 鶿"},
    // BIG5 holds only the Taiwan form, and the character has no traditional
    // form of its own.
    {0xE7DB, 0xA45C, "幺 么"},
    // No form of these in BIG5.
    {0xD9DB, BIG5_IDEOGRAPHIC_SPACE, "氽, which is not 汆"},
    {0xC0FC, BIG5_IDEOGRAPHIC_SPACE, "傈"},
};

TEST(CodeTableHanzi, TellingCellsOfGbToBig5) {
  for (const Cell& cell : gb_hanzi_cells)
    EXPECT_EQ(gb_to_big5(cell.from), cell.to)
        << hex(cell.from) << " " << cell.what << " gives " << hex(gb_to_big5(cell.from));
}

// ---------------------------------------------------------------------------
// big5_to_gb.

const Cell big5_cells[] = {
    {0xA141, 0xA3AC, "，"},
    {0xA440, 0xD2BB, "一, the first hanzi"},
    {0xB0EA, 0xB9FA, "國 国"},
    {0xB56F, 0xB7A2, "發 发"},
    {0xB45F, 0xB8B4, "復 复"},
    {0xC940, GB_IDEOGRAPHIC_SPACE, "乂, first of lead 0xC9, not in GB2312"},
    {0xC941, 0xD8BF, "乜"},
    {0xC96F, 0xCAA5, "圣, while 圣 itself goes to 聖"},
    {0xC94F, 0xD3EB, "与"},
    {0xC9F3, 0xBBFA, "机"},
    {0xBFE5, 0xF5DF, "踹"},
    {0xBD64, 0xB7B6, "範 范"},
    {0xBF76, 0xD6FE, "築 筑"},
    {0xC2CE, 0xB3E6, "蟲 虫"},
    {0xA970, 0xC4E3, "妳 你"},
    {0xC244, 0xF6D9, "鮭 鲑"},
    // Traditional characters whose simplified form goes elsewhere.
    {0xB6B3, 0xD4C6, "雲 云"},
    {0xBE76, 0xB7A2, "髮 发"},
    {0xBB4F, 0xCCA8, "臺 台"},
    {0xBDC6, 0xB8B4, "複 复"},
    {0xB7F4, 0xB1D4, "痺 痹, the Taiwan form of 痹"},
    {0xF5AC, 0xF0CB, "鶿 鹚"},
    {0xA45C, 0xE7DB, "么 幺, the character whose Taiwan form it is (GB2312's 么 goes to 麼)"},
    // Symbols GB2312 holds in the same form.
    {0xA146, 0xA3BB, "；"},
    {0xA155, 0xA3FC, "｜"},
    {0xA161, 0xA3FB, "｛"},
    {0xA162, 0xA3FD, "｝"},
    {0xA1C3, 0xA3FE, "￣"},
    {0xA1C4, 0xA3DF, "＿"},
    {0xA1E6, 0xA1CD, "⊥"},
    {0xA3BC, 0xA1A5, "ˉ"},
    {0xA3BE, 0xA1A6, "ˇ"},
    // Characters GB2312 holds in the same form, its own cell going elsewhere.
    {0xA241, 0xA3AF, "／, the second of two"},
    {0xA242, 0xA3DC, "＼, the second of two"},
    {0xA2CC, 0xCAAE, "十 among the symbols"},
    {0xA2CE, 0xD8A6, "卅 among the symbols"},
    {0xA449, 0xB6F9, "儿"},
    {0xA776, 0xCCFD, "听"},
    {0xA7A5, 0xBBB5, "坏"},
    {0xC945, 0xCDF2, "万"},
    {0xE45C, 0xD3BB, "踊"},
    {0xC94A, 0xD8A3, "兀, a second code for it (a compatibility ideograph)"},
    {0xF9FE, GB_IDEOGRAPHIC_SPACE, "the last cell, outside BIG5"},
};

TEST(CodeTableBig5, TellingCellsOfBig5ToGb) {
  for (const Cell& cell : big5_cells)
    EXPECT_EQ(big5_to_gb(cell.from), cell.to)
        << hex(cell.from) << " " << cell.what << " gives " << hex(big5_to_gb(cell.from));
}

// Every BIG5 code that gb_to_big5 reaches comes back as a GB2312 code that
// reaches it: where two share it, the BIG5 symbol comes back as the same
// symbol (the look-alike being the other), a BIG5 hanzi as the lower code.
TEST(CodeTableBig5, InvertsGbToBig5SymbolOrLowestCode) {
  const struct {
    DbcsCode big5, winner, other;
  } shared[] = {
      // The same symbol and a look-alike.
      {0xA277, 0xA9A4, 0xA1AA}, {0xA34E, 0xA6AB, 0xA1C4}, {0xA353, 0xA6B0, 0xA1C7},
      {0xA355, 0xA6B2, 0xA1C6}, {0xA1FC, 0xA1CE, 0xA1AC}, {0xA1AC, 0xA1E4, 0xA3A7},
      // Hanzi: the lower code, also where the higher is the same character.
      {0xC650, 0xBCEE, 0xBCEF}, {0xA454, 0xC8FD, 0xC8FE}, {0xB5DB, 0xD6F8, 0xD7C5},
      {0xA9F3, 0xD3DA, 0xECB6},  // 於 comes back as 于, not as GB2312's 於
  };
  std::map<DbcsCode, DbcsCode> symbol_winner;
  for (const auto& pair : shared) {
    EXPECT_EQ(gb_to_big5(pair.winner), pair.big5) << hex(pair.winner);
    EXPECT_EQ(gb_to_big5(pair.other), pair.big5) << hex(pair.other);
    EXPECT_EQ(big5_to_gb(pair.big5), pair.winner) << hex(pair.big5);
    if (pair.big5 < 0xA440) symbol_winner[pair.big5] = pair.winner;
  }

  std::map<DbcsCode, std::vector<DbcsCode>> reaching;  // in ascending order
  for (DbcsCode code : all_gb_positions()) {
    DbcsCode value = gb_to_big5(code);
    if (value != BIG5_IDEOGRAPHIC_SPACE) reaching[value].push_back(code);
  }
  for (const auto& [big5, codes] : reaching) {
    if (big5 < 0xA440 && codes.size() > 1) {
      // Every BIG5 symbol that two GB2312 codes share is one of the above.
      ASSERT_EQ(symbol_winner.count(big5), 1u) << hex(big5) << " is shared";
      EXPECT_EQ(big5_to_gb(big5), symbol_winner[big5]) << hex(big5);
    } else {
      EXPECT_EQ(big5_to_gb(big5), codes.front()) << hex(big5);
    }
  }
  // Λ and the sign ∧ both go to BIG5's Λ, which comes back as Λ.
  EXPECT_EQ(big5_to_gb(gb_to_big5(0xA6AB)), 0xA6AB);
  EXPECT_EQ(big5_to_gb(gb_to_big5(0xA1C4)), 0xA6AB);
}

// ---------------------------------------------------------------------------
// There and back.

// A GB2312 code comes back as itself, or, where another code shares its
// BIG5 code, as the one of them that the inverse picks.
TEST(CodeTableRoundTrip, GbThereAndBack) {
  std::map<DbcsCode, int> sharing;
  for (DbcsCode code : all_gb_positions()) ++sharing[gb_to_big5(code)];
  for (DbcsCode code : all_gb_positions()) {
    DbcsCode value = gb_to_big5(code);
    if (value == BIG5_IDEOGRAPHIC_SPACE && code != 0xA1A1) continue;
    DbcsCode back = big5_to_gb(value);
    if (value != BIG5_IDEOGRAPHIC_SPACE && sharing[value] > 1)
      EXPECT_EQ(gb_to_big5(back), value) << hex(code) << " -> " << hex(value) << " -> " << hex(back);
    else
      EXPECT_EQ(back, code) << hex(code) << " -> " << hex(value);
  }
}

// A BIG5 code whose GB2312 counterpart goes to another BIG5 code is one of
// the extra characters folded onto that counterpart: the counterpart's own
// BIG5 code comes back to it (or to a lower code that shares it). The
// counterpart's cell is never blank, symbols included.
TEST(CodeTableRoundTrip, Big5ThereAndBack) {
  for (DbcsCode code : all_big5_positions()) {
    DbcsCode gb = big5_to_gb(code);
    if (gb == GB_IDEOGRAPHIC_SPACE && code != BIG5_IDEOGRAPHIC_SPACE) continue;
    DbcsCode back = gb_to_big5(gb);
    if (back == code) continue;
    ASSERT_NE(back, BIG5_IDEOGRAPHIC_SPACE) << hex(code) << " -> " << hex(gb);
    DbcsCode again = big5_to_gb(back);
    EXPECT_TRUE(again == gb || (again < gb && gb_to_big5(again) == back))
        << hex(code) << " -> " << hex(gb) << " -> " << hex(back) << " -> " << hex(again);
  }
}

// ---------------------------------------------------------------------------
// No loss: a blank only where the other set holds no form of the character.

// A GB2312 hanzi that gives the blank has no BIG5 character that comes back
// as it; otherwise that character would be its counterpart.
TEST(CodeTableNoLoss, GbHanziBlankOnlyWithoutBig5Form) {
  std::map<DbcsCode, DbcsCode> big5_reaching;
  for (DbcsCode code : all_big5_positions()) {
    DbcsCode gb = big5_to_gb(code);
    if (gb != GB_IDEOGRAPHIC_SPACE) big5_reaching.emplace(gb, code);
  }
  for (DbcsCode code : all_gb_positions()) {
    if (!gb_hanzi(code) || !gb2312_character(code)) continue;
    if (gb_to_big5(code) != BIG5_IDEOGRAPHIC_SPACE) continue;
    EXPECT_EQ(big5_reaching.count(code), 0u)
        << hex(code) << " is blank, but BIG5 " << hex(big5_reaching[code]) << " gives it";
  }
}

// A BIG5 character that gives the blank is reached by no GB2312 character.
TEST(CodeTableNoLoss, Big5BlankOnlyWithoutAnyGbForm) {
  std::map<DbcsCode, DbcsCode> gb_reaching;
  for (DbcsCode code : all_gb_positions()) {
    DbcsCode value = gb_to_big5(code);
    if (value != BIG5_IDEOGRAPHIC_SPACE) gb_reaching.emplace(value, code);
  }
  for (DbcsCode code : all_big5_positions()) {
    if (big5_to_gb(code) != GB_IDEOGRAPHIC_SPACE || code == BIG5_IDEOGRAPHIC_SPACE) continue;
    EXPECT_EQ(gb_reaching.count(code), 0u)
        << hex(code) << " is blank, but GB2312 " << hex(gb_reaching[code]) << " gives it";
  }
}

// Hanzi that the published data gives no BIG5 form for, and BIG5 hanzi with
// no GB2312 form: the blank is their proper image.
TEST(CodeTableNoLoss, NoCounterpartMeansBlank) {
  // 傈 酶 钎 酞 锨: BIG5 holds neither them nor a traditional form the
  // data names (钎 and 锨 become 釺 and 鍁, which BIG5 lacks).
  for (DbcsCode code : std::initializer_list<DbcsCode>{0xC0FC, 0xC3B8, 0xC7A5, 0xCCAA, 0xCFC7})
    EXPECT_EQ(gb_to_big5(code), BIG5_IDEOGRAPHIC_SPACE) << hex(code);
  // 墒: no data source relates it to its traditional form 墑, which BIG5
  // holds; the generator fixes the cell, and the inverse brings it back.
  EXPECT_EQ(gb_to_big5(0xC9CA), 0xE161);
  EXPECT_EQ(big5_to_gb(0xE161), 0xC9CA);
  // 乂, 吋 and 牠 are not in GB2312, and the data names no simplified form.
  for (DbcsCode code : std::initializer_list<DbcsCode>{0xC940, 0xA654, 0xA865})
    EXPECT_EQ(big5_to_gb(code), GB_IDEOGRAPHIC_SPACE) << hex(code);
}

}  // namespace

namespace {

// The converter reads the mappers through flat tables indexed by a code's
// bytes as they stand in memory; inside the code tables' ranges they must
// give the code tables' cells, exactly, for every code.
TEST(CodePairs, FlatTablesAgreeWithTheMappers) {
  for (unsigned code = 0; code <= 0xFFFF; ++code) {
    auto c = static_cast<DbcsCode>(code);
    auto in_memory = code_in_memory_order(c);
    unsigned lead = code >> 8, trail = code & 0xFF;
    ASSERT_EQ(GB_TO_BIG5_PAIRS.pair[in_memory], code_in_memory_order(gb_to_big5(c))) << hex(c);
    if (lead >= 0xA1 && lead <= 0xF7 && trail >= 0xA1 && trail <= 0xFE) {
      ASSERT_EQ(GB18030_TO_BIG5_PAIRS.pair[in_memory], code_in_memory_order(gb_to_big5(c))) << hex(c);
      ASSERT_EQ(GB18030_TO_GB2312_PAIRS.pair[in_memory], in_memory) << hex(c);
    }
    bool in_big5_table = lead >= 0xA1 && lead <= 0xF9 && lead != 0xC7 && lead != 0xC8 &&
                         ((trail >= 0x40 && trail <= 0x7E) || (trail >= 0xA1 && trail <= 0xFE));
    if (in_big5_table) {
      ASSERT_EQ(BIG5_TO_GB_PAIRS.pair[in_memory], code_in_memory_order(big5_to_gb(c))) << hex(c);
    }
    // The mappers read the tables.
    ASSERT_EQ(code_in_memory_order(gb18030_to_big5(c)), GB18030_TO_BIG5_PAIRS.pair[in_memory]);
    ASSERT_EQ(code_in_memory_order(gb18030_to_gb2312(c)), GB18030_TO_GB2312_PAIRS.pair[in_memory]);
    ASSERT_EQ(code_in_memory_order(big5_hkscs_to_gb(c)), BIG5_TO_GB_PAIRS.pair[in_memory]);
  }
}

}  // namespace
