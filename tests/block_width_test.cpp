// The program's block width: the widest that runs here, fixed by its first
// read whatever is asked after. (A width named before the first read is
// what the programs of tests/block_width_choice.cpp take.)
#include "util/block_width.h"

#include <gtest/gtest.h>

namespace {

TEST(BlockWidth, WidestAndFixedAtTheFirstRead) {
  BlockWidth widest = block_width_runs_here(BlockWidth::BLOCKS_32) ? BlockWidth::BLOCKS_32 : BlockWidth::BLOCKS_16;
  EXPECT_EQ(program_block_width(), widest);
  for (BlockWidth width : {BlockWidth::BLOCKS_16, BlockWidth::BLOCKS_32}) {
    EXPECT_FALSE(fix_block_width(width)) << "a width named after the first read";
    EXPECT_EQ(program_block_width(), widest);
  }
}

}  // namespace
