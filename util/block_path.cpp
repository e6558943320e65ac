/*
 * Settles the block path from the processor at first use and keeps it in one function-local static
 * that choose_block_path overwrites by reference.
 */
#include "util/block_path.h"

namespace {

BlockPath widest_block_path() {
#if HANSWAP_WIDE_BLOCKS
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2"))
    return WIDE_BLOCKS;
#endif
  return BASELINE_BLOCKS;
}

BlockPath& current_path() {
  static BlockPath path = widest_block_path();
  return path;
}

}  // namespace

bool block_path_runs_here(BlockPath path) {
  // Kept apart from current_path(), so choosing BASELINE_BLOCKS does not stop a later switch back
  // to WIDE_BLOCKS.
  static const BlockPath widest = widest_block_path();
  return path == BASELINE_BLOCKS || path == widest;
}

BlockPath chosen_block_path() { return current_path(); }

bool choose_block_path(BlockPath path) {
  if (!block_path_runs_here(path)) return false;
  current_path() = path;
  return true;
}
