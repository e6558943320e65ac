// The program's block width: fixed by its first read, whatever is asked
// after. Each test runs in a program of its own (ctest), so the first read
// here is the test's.
#include "util/block_width.h"

#include <gtest/gtest.h>

namespace {

TEST(BlockWidth, FixedAtTheFirstRead) {
  ASSERT_TRUE(fix_block_width(BlockWidth::BLOCKS_16));
  EXPECT_EQ(program_block_width(), BlockWidth::BLOCKS_16);
  for (BlockWidth width : {BlockWidth::BLOCKS_16, BlockWidth::BLOCKS_32}) {
    EXPECT_FALSE(fix_block_width(width)) << "a width named after the first read";
    EXPECT_EQ(program_block_width(), BlockWidth::BLOCKS_16);
  }
}

TEST(BlockWidth, WidestThatRunsWhenNoneIsNamed) {
  BlockWidth width = program_block_width();
  EXPECT_TRUE(block_width_runs_here(width));
  if (block_width_runs_here(BlockWidth::BLOCKS_32)) {
    EXPECT_EQ(width, BlockWidth::BLOCKS_32);
  }
  EXPECT_TRUE(block_width_runs_here(BlockWidth::BLOCKS_16));
}

}  // namespace
