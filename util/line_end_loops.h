// The loops of util/line_ends.cpp, written once over a block type
// (ByteBlock or WideByteBlock) and instantiated once per width. Included
// after the block type's header, by one file per width; everything here has
// internal linkage, so that no copy built for one width serves the other.
#pragma once

#include <cstddef>
#include <cstdint>

#include "util/block_masks.h"
#include "util/line_ends.h"

namespace {

template <typename Block>
size_t copy_without_cr_before_lf_in_blocks(const char* from, size_t size, char* to) {
  using Mask = typename Block::Mask;
  constexpr size_t SIZE = Block::SIZE;
  // In place, every store lies before `from`, as `to` only falls further
  // behind it: the stores of a span and its re-stores end within two blocks
  // of `to`.
  static_assert(2 * SIZE <= CR_LF_IN_PLACE_GAP);
  const char* end = from + size;
  char* start = to;
  // Two blocks are stored whole; for each CR that an LF follows among them,
  // the bytes from the LF on are stored once more, over the CR (for a CR on
  // its own, the bytes from the CR, as they are). With four blocks left, the
  // byte after the two is there and the loads stay within the bytes given.
  constexpr size_t SPAN = 2 * SIZE;
  for (size_t spans = size >= 2 * SPAN ? (size - SPAN) / SPAN : 0; spans > 0; --spans) {
    Block low = Block::load(from);
    Block high = Block::load(from + SIZE);
    Block::store(to, low);
    Block::store(to + SIZE, high);
    Mask crs = Block::equal(low, LINE_END_CR) | Block::equal(high, LINE_END_CR) << SIZE;
    for (; crs != 0; crs &= crs - 1) {
      size_t at = lowest_set_bit(crs);
      size_t pair = from[at + 1] == LINE_END_LF;
      Block::store(to + at, Block::load(from + at + pair));
      Block::store(to + at + SIZE, Block::load(from + at + pair + SIZE));
      to -= pair;
    }
    from += SPAN;
    to += SPAN;
  }
  // Then a block at a time, from each CR on.
  while (static_cast<size_t>(end - from) > SIZE) {
    Block block = Block::load(from);
    Block::store(to, block);
    Mask crs = Block::equal(block, LINE_END_CR);
    if (crs == 0) {
      from += SIZE;
      to += SIZE;
      continue;
    }
    size_t at = lowest_set_bit(crs);
    bool pair = from[at + 1] == LINE_END_LF;
    to += at + !pair;
    from += at + 1;
  }
  for (; from < end; ++from) {
    if (*from == LINE_END_CR && from + 1 < end && from[1] == LINE_END_LF) continue;
    *to++ = *from;
  }
  return static_cast<size_t>(to - start);
}

template <typename Block>
char* expand_line_ends_in_blocks(const char* from, const char* end, char* to) {
  using Mask = typename Block::Mask;
  constexpr size_t SIZE = Block::SIZE;
  // Two blocks are stored whole; for each of their LF a CR is put in its
  // place and the two blocks from the LF on are stored once more behind it.
  // Those are loaded from up to four blocks less a byte from the span's
  // start, which must lie within the bytes given; every store then lies
  // within the places of bytes still to come, and so within twice the
  // bytes. (A count of spans, so that the loop tests one register.)
  size_t size = static_cast<size_t>(end - from);
  for (size_t spans = size >= 4 * SIZE - 1 ? (size - 2 * SIZE + 1) / (2 * SIZE) : 0; spans > 0; --spans) {
    Block low = Block::load(from);
    Block high = Block::load(from + SIZE);
    Block::store(to, low);
    Block::store(to + SIZE, high);
    Mask lfs = Block::equal(low, LINE_END_LF) | Block::equal(high, LINE_END_LF) << SIZE;
    for (; lfs != 0; lfs &= lfs - 1) {
      size_t at = lowest_set_bit(lfs);
      to[at] = LINE_END_CR;
      ++to;
      Block::store(to + at, Block::load(from + at));
      Block::store(to + at + SIZE, Block::load(from + at + SIZE));
    }
    from += 2 * SIZE;
    to += 2 * SIZE;
  }
  while (static_cast<size_t>(end - from) >= SIZE) {
    Block block = Block::load(from);
    Block::store(to, block);
    Mask lfs = Block::equal(block, LINE_END_LF);
    if (lfs == 0) {
      from += SIZE;
      to += SIZE;
      continue;
    }
    size_t run = lowest_set_bit(lfs);
    to[run] = LINE_END_CR;
    to[run + 1] = LINE_END_LF;
    to += run + 2;
    from += run + 1;
  }
  // The last few bytes one at a time, without a branch on the byte: an LF
  // is stored as CR LF, any other byte with an LF behind it that the next
  // byte overwrites.
  for (; from < end; ++from) {
    char byte = *from;
    bool lf = byte == LINE_END_LF;
    to[0] = lf ? LINE_END_CR : byte;
    to[1] = LINE_END_LF;
    to += 1 + lf;
  }
  return to;
}

}  // namespace

#if HANSWAP_WIDE_BLOCKS
// The 32-byte instances, in util/line_ends_avx2.cpp.
size_t copy_without_cr_before_lf_wide(const char* from, size_t size, char* to);
char* expand_line_ends_wide(const char* from, const char* end, char* to);
#endif
