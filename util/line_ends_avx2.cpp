// The line-end translation's loops over 32-byte blocks; built with -mavx2
// -mbmi -mbmi2 and called only where the processor has them.
#include "util/line_end_loops.h"
#include "util/wide_byte_block.h"

size_t copy_without_cr_before_lf_wide(const char* from, size_t size, char* to) {
  return copy_without_cr_before_lf_in_blocks<WideByteBlock>(from, size, to);
}

char* expand_line_ends_wide(const char* from, const char* end, char* to) {
  return expand_line_ends_in_blocks<WideByteBlock>(from, end, to);
}
