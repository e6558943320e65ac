/*
 * Chooses the block loop for each line-end translation: the plain calls pass the program's width
 * to the _at calls, which take the 32-byte loops if asked and compiled in, else the ByteBlock
 * ones.
 */
#include "util/line_ends.h"

#include "util/byte_block.h"
#include "util/line_end_loops.h"

size_t copy_without_cr_before_lf_at(BlockWidth width, const char* from, size_t size, char* to) {
#if HANSWAP_WIDE_BLOCKS
  // The processor is not checked here; without AVX2 this call would stop on an illegal
  // instruction.
  if (width == BlockWidth::BLOCKS_32) return copy_without_cr_before_lf_wide(from, size, to);
#else
  (void)width;
#endif
  return copy_without_cr_before_lf_in_blocks<ByteBlock>(from, size, to);
}

char* expand_line_ends_at(BlockWidth width, const char* from, const char* end, char* to) {
#if HANSWAP_WIDE_BLOCKS
  if (width == BlockWidth::BLOCKS_32) return expand_line_ends_wide(from, end, to);
#else
  (void)width;
#endif
  // Serves BLOCKS_32 too when HANSWAP_WIDE_BLOCKS is off, as the width is then ignored.
  return expand_line_ends_in_blocks<ByteBlock>(from, end, to);
}

size_t copy_without_cr_before_lf(const char* from, size_t size, char* to) {
  return copy_without_cr_before_lf_at(program_block_width(), from, size, to);
}

char* expand_line_ends(const char* from, const char* end, char* to) {
  // For "a\nb" this gives to + 4: three bytes read, one LF grown to two.
  return expand_line_ends_at(program_block_width(), from, end, to);
}
