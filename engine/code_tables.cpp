// The flat tables of the mappers, computed by the compiler from the code
// tables and the generated cells beyond them.
#include "engine/code_tables.h"

#include <cstddef>

namespace {

// A cell beyond the code tables: a code and what the flat table holds for it.
struct BeyondCell {
  DbcsCode code;
  DbcsCode cell;
};

}  // namespace

#include "engine/code_tables_beyond_data.h"
#include "engine/four_byte_tables_data.h"

namespace {

constexpr DbcsCode same_code(DbcsCode code) { return code; }

// A flat table with the generated cells beyond the code tables laid over it.
// The cells are listed, not looked up for every code: clang bounds the steps
// of a constant evaluation.
template <std::size_t N>
constexpr CodePairs with_cells(CodePairs pairs, const BeyondCell (&cells)[N]) {
  for (const BeyondCell& c : cells) pairs.pair[code_in_memory_order(c.code)] = code_in_memory_order(c.cell);
  return pairs;
}

}  // namespace

constinit const CodePairs GB_TO_BIG5_PAIRS = make_code_pairs(gb_to_big5);
constinit const CodePairs GB18030_TO_BIG5_PAIRS =
    with_cells(make_code_pairs(gb_to_big5), gb18030_to_big5_beyond);
constinit const CodePairs GB18030_TO_GB2312_PAIRS =
    with_cells(make_code_pairs(same_code), gb18030_to_gb2312_beyond);
constinit const CodePairs BIG5_TO_GB_PAIRS = with_cells(make_code_pairs(big5_to_gb), hkscs_to_gb_beyond);

namespace {

DbcsCode cell_of(const CodePairs& pairs, DbcsCode code) {
  return code_in_memory_order(pairs.pair[code_in_memory_order(code)]);
}

}  // namespace

DbcsCode gb18030_to_big5(DbcsCode code) { return cell_of(GB18030_TO_BIG5_PAIRS, code); }
DbcsCode gb18030_to_gb2312(DbcsCode code) { return cell_of(GB18030_TO_GB2312_PAIRS, code); }
DbcsCode big5_hkscs_to_gb(DbcsCode code) { return cell_of(BIG5_TO_GB_PAIRS, code); }
