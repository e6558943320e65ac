/*
 * Detects the widest block width the processor runs and keeps it in one static, which
 * fix_block_width may replace until program_block_width first reads it and closes the choice.
 */
#include "util/block_width.h"

#include <atomic>

namespace {

BlockWidth widest_block_width() {
#if HANSWAP_WIDE_BLOCKS
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2"))
    return BlockWidth::BLOCKS_32;
#endif
  return BlockWidth::BLOCKS_16;
}

BlockWidth& width_to_fix() {
  static BlockWidth width = widest_block_width();
  return width;
}

std::atomic<bool> width_fixed{false};

BlockWidth fix_width_now() {
  width_fixed.store(true);
  return width_to_fix();
}

}  // namespace

bool block_width_runs_here(BlockWidth width) {
  // Kept apart from width_to_fix, which may have been narrowed: with BLOCKS_16 fixed where
  // BLOCKS_32 is widest, 32 still counts as running here.
  static const BlockWidth widest = widest_block_width();
  return width == BlockWidth::BLOCKS_16 || width == widest;
}

BlockWidth program_block_width() {
  // The initializer runs once, even when threads race to the first call; later calls return this
  // copy.
  static const BlockWidth width = fix_width_now();
  return width;
}

bool fix_block_width(BlockWidth width) {
  if (width_fixed.load() || !block_width_runs_here(width)) return false;
  width_to_fix() = width;
  return true;
}
