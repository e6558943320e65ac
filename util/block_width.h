// How wide the blocks of the block loops are: 16 bytes (SSE2 on x86-64,
// the portable two-word ones elsewhere), or 32 bytes with AVX2 where the
// build has those loops (x86-64 with gcc or clang) and the processor runs
// them. The width is chosen once from the processor and kept here only: the
// converter and the line-end translation read it at each call. Tests may
// choose another width the processor has, to hold both loops against the
// same expectations.
#pragma once

#include <cstdint>

enum class BlockWidth : uint8_t { BLOCKS_16, BLOCKS_32 };

// True when this build has loops of the width and this processor runs them.
bool block_width_runs_here(BlockWidth width);

// The width the block loops take: the widest that runs here, unless
// choose_block_width said otherwise.
BlockWidth chosen_block_width();

// For tests: takes `width` from now on, if it runs here; gives whether it
// does (else the choice stays as it was).
bool choose_block_width(BlockWidth width);
