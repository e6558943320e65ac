// The flat tables of the mappers, computed by the compiler from the code
// tables and the generated cells beyond them.
#include "engine/code_tables.h"

#include "engine/code_tables_beyond_data.h"

namespace {

// The generated cell of a code beyond the code tables, 0 where there is none.
constexpr DbcsCode beyond_cell(const uint16_t* table, unsigned first_lead, unsigned rows,
                               DbcsCode code) {
  unsigned row = (code >> 8) - first_lead;
  unsigned column = (code & 0xFF) - 0x40u;
  if (row >= rows || column >= static_cast<unsigned>(BEYOND_COLUMNS)) return 0;
  return table[row * BEYOND_COLUMNS + column];
}

constexpr DbcsCode gb18030_to_big5_cell(DbcsCode code) {
  DbcsCode cell = beyond_cell(gb18030_to_big5_beyond, 0x81, GB18030_PAIR_ROWS, code);
  return cell != 0 ? cell : gb_to_big5(code);
}

constexpr DbcsCode gb18030_to_gb2312_cell(DbcsCode code) {
  DbcsCode cell = beyond_cell(gb18030_to_gb2312_beyond, 0x81, GB18030_PAIR_ROWS, code);
  return cell != 0 ? cell : code;
}

constexpr DbcsCode big5_hkscs_to_gb_cell(DbcsCode code) {
  DbcsCode cell = beyond_cell(hkscs_to_gb_beyond, 0x87, HKSCS_PAIR_ROWS, code);
  return cell != 0 ? cell : big5_to_gb(code);
}

}  // namespace

constinit const CodePairs GB_TO_BIG5_PAIRS = make_code_pairs(gb_to_big5);
constinit const CodePairs GB18030_TO_BIG5_PAIRS = make_code_pairs(gb18030_to_big5_cell);
constinit const CodePairs GB18030_TO_GB2312_PAIRS = make_code_pairs(gb18030_to_gb2312_cell);
constinit const CodePairs BIG5_TO_GB_PAIRS = make_code_pairs(big5_hkscs_to_gb_cell);

namespace {

DbcsCode cell_of(const CodePairs& pairs, DbcsCode code) {
  return code_in_memory_order(pairs.pair[code_in_memory_order(code)]);
}

}  // namespace

DbcsCode gb18030_to_big5(DbcsCode code) { return cell_of(GB18030_TO_BIG5_PAIRS, code); }
DbcsCode gb18030_to_gb2312(DbcsCode code) { return cell_of(GB18030_TO_GB2312_PAIRS, code); }
DbcsCode big5_hkscs_to_gb(DbcsCode code) { return cell_of(BIG5_TO_GB_PAIRS, code); }
