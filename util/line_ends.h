// The text-mode line-end translation, over buffers the caller owns: CR LF
// made LF on the way in, LF made CR LF on the way out. Block loops, on the
// path of util/block_path.h.
#pragma once

#include <cstddef>

// Copies [from, from + size) to `to` with each CR that an LF follows left
// out; gives the count copied. A CR at the very end stays.
size_t copy_without_cr_before_lf(const char* from, size_t size, char* to);

// Copies [from, end) to `to` with each LF made CR LF; gives the end of the
// copy. `to` must have room for twice the bytes.
char* expand_line_ends(const char* from, const char* end, char* to);
