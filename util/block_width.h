// How wide the blocks of the block loops are: 16 bytes (SSE2 on x86-64,
// the portable two-word ones elsewhere), or 32 bytes with AVX2 where the
// build has those loops (x86-64 with gcc or clang) and the processor runs
// them.
//
// The program's width is fixed once, at its first read, and never changes
// after: the converter's and the line-end translation's entry points all
// take it. Code that holds both widths in one process (tests, fuzz targets,
// benchmarks) calls the ..._at entry points with a width of its own.
#pragma once

#include <cstdint>

enum class BlockWidth : uint8_t { BLOCKS_16, BLOCKS_32 };

// True when this build has loops of the width and this processor runs them.
bool block_width_runs_here(BlockWidth width);

// The width the program's block loops take: the widest that runs here,
// unless fix_block_width named another before this was first called. The
// same value at every call.
BlockWidth program_block_width();

// Names the width program_block_width will give, for a test program that
// runs once per width. Only before program_block_width's first call, from
// one thread: after it, or for a width that does not run here, it changes
// nothing and gives false.
bool fix_block_width(BlockWidth width);
