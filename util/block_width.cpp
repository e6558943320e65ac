/*
 * Holds the block width in one function-local static, set from the processor at first use, then
 * read or overwritten through the reference current_width returns.
 */
#include "util/block_width.h"

namespace {

BlockWidth widest_block_width() {
#if HANSWAP_WIDE_BLOCKS
  __builtin_cpu_init();
  // All three features are needed: a processor with AVX2 but no BMI2 falls through to BLOCKS_16.
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2"))
    return BlockWidth::BLOCKS_32;
#endif
  return BlockWidth::BLOCKS_16;
}

BlockWidth& current_width() {
  static BlockWidth width = widest_block_width();
  return width;
}

}  // namespace

bool block_width_runs_here(BlockWidth width) {
  static const BlockWidth widest = widest_block_width();
  return width == BlockWidth::BLOCKS_16 || width == widest;
}

BlockWidth chosen_block_width() { return current_width(); }

bool choose_block_width(BlockWidth width) {
  if (!block_width_runs_here(width)) return false;
  current_width() = width;
  return true;
}
