// The text-mode line-end translation, over buffers the caller owns: CR LF
// made LF on the way in, LF made CR LF on the way out. Block loops, of the
// program's width (util/block_width.h), or of one the caller names.
#pragma once

#include <cstddef>

#include "util/block_width.h"

// The two bytes of a text-mode line end.
constexpr char LINE_END_CR = '\r';
constexpr char LINE_END_LF = '\n';

// The least distance before its input at which copy_without_cr_before_lf
// may write into the same buffer: twice the widest block. Its stores then
// never reach input bytes not yet loaded.
constexpr size_t CR_LF_IN_PLACE_GAP = 64;

// Copies [from, from + size) to `to` with each CR that an LF follows left
// out; gives the count copied. A CR at the very end stays. `to` is another
// buffer, or the same one at least CR_LF_IN_PLACE_GAP bytes before `from`.
size_t copy_without_cr_before_lf(const char* from, size_t size, char* to);

// Copies [from, end) to `to` with each LF made CR LF; gives the end of the
// copy. `to` must have room for twice the bytes.
char* expand_line_ends(const char* from, const char* end, char* to);

// The two above on loops of `width`, which must run here
// (block_width_runs_here).
size_t copy_without_cr_before_lf_at(BlockWidth width, const char* from, size_t size, char* to);
char* expand_line_ends_at(BlockWidth width, const char* from, const char* end, char* to);
