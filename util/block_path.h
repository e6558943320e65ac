// Which block loops run: the baseline ones (SSE2 on x86-64, the portable
// two-word ones elsewhere), or the 32-byte AVX2 ones where the build has
// them (x86-64 with gcc or clang) and the processor runs them. The choice
// is made once from the processor; tests may choose another path the
// processor has, to hold every path against the same expectations.
#pragma once

#include <cstdint>

enum BlockPath : uint8_t { BASELINE_BLOCKS, WIDE_BLOCKS };

// True when this build has the path and this processor runs it.
bool block_path_runs_here(BlockPath path);

// The path the converter's states and the line-end translation take:
// the widest that runs here, unless choose_block_path said otherwise.
BlockPath chosen_block_path();

// For tests: takes `path` from now on, if it runs here; gives whether it
// does (else the choice stays as it was).
bool choose_block_path(BlockPath path);
