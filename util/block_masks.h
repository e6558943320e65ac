// Bit helpers for the masks of the block loops (util/byte_block.h,
// util/wide_byte_block.h). Internal linkage: each file built for a width has
// its own copy.
#pragma once

#include <cstddef>

namespace {

template <typename Mask>
inline size_t lowest_set_bit(Mask mask) {
  if constexpr (sizeof(Mask) > sizeof(unsigned))
    return static_cast<size_t>(__builtin_ctzll(mask));
  else
    return static_cast<size_t>(__builtin_ctz(mask));
}

// A mask with every other bit set, from bit 0: the first bytes of the
// pairs of a block (or of two).
template <typename Mask>
constexpr Mask EVERY_OTHER_BIT = static_cast<Mask>(0x5555555555555555ULL);

}  // namespace
