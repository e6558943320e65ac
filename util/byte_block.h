// Sixteen bytes at a time: a block is loaded once and asked which of its
// bytes equal a value or lie above one, as a mask with bit i for byte i.
// SSE2 where the compiler targets it (every x86-64), two 64-bit words
// elsewhere (the portable path, also built and tested on x86-64 with
// -U__SSE2__). Loads and stores are unaligned.
//
// The block loops of the converter and of the line-end translation are
// templates over a block type with this set of operations (SIZE, Mask,
// load, store, equal, above); util/wide_byte_block.h has the 32-byte one.
// This header is for the files built for the baseline processor only: its
// inline functions must not be compiled with wider instructions, or the
// linker may keep that copy for every caller.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define HANSWAP_HAVE_SSE2 1
#endif

#if HANSWAP_HAVE_SSE2

struct ByteBlock {
  static constexpr int SIZE = 16;
  // Masks of up to two blocks.
  using Mask = uint32_t;

  __m128i bytes;

  static ByteBlock load(const void* from) { return {_mm_loadu_si128(static_cast<const __m128i*>(from))}; }

  static void store(void* to, ByteBlock block) { _mm_storeu_si128(static_cast<__m128i*>(to), block.bytes); }

  static Mask equal(ByteBlock block, uint8_t value) {
    __m128i equal = _mm_cmpeq_epi8(block.bytes, _mm_set1_epi8(static_cast<char>(value)));
    return static_cast<unsigned>(_mm_movemask_epi8(equal));
  }

  // Bytes equal to either value: one mask for the two compares.
  static Mask equal_either(ByteBlock block, uint8_t first, uint8_t second) {
    __m128i either = _mm_or_si128(_mm_cmpeq_epi8(block.bytes, _mm_set1_epi8(static_cast<char>(first))),
                                  _mm_cmpeq_epi8(block.bytes, _mm_set1_epi8(static_cast<char>(second))));
    return static_cast<unsigned>(_mm_movemask_epi8(either));
  }

  // Bytes above value, for value 0x80 or more only: with the top bit
  // flipped they compare as signed bytes.
  static Mask above(ByteBlock block, uint8_t value) {
    __m128i flip = _mm_set1_epi8(static_cast<char>(0x80));
    __m128i above = _mm_cmpgt_epi8(_mm_xor_si128(block.bytes, flip), _mm_set1_epi8(static_cast<char>(value ^ 0x80)));
    return static_cast<unsigned>(_mm_movemask_epi8(above));
  }

  // The block with the top bit of every byte set.
  static ByteBlock with_top_bits(ByteBlock block) {
    return {_mm_or_si128(block.bytes, _mm_set1_epi8(static_cast<char>(0x80)))};
  }

  // The block with the top bit of every byte cleared.
  static ByteBlock without_top_bits(ByteBlock block) {
    return {_mm_and_si128(block.bytes, _mm_set1_epi8(0x7F))};
  }
};

#else

namespace byte_block_detail {

constexpr uint64_t ONES = 0x0101010101010101ULL;
constexpr uint64_t LOWS = 0x7F7F7F7F7F7F7F7FULL;

// The top bit of each byte of the word, gathered into the low eight bits in
// memory order.
inline unsigned gather_top_bits(uint64_t word) {
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return static_cast<unsigned>(((word >> 7) & ONES) * 0x0102040810204080ULL >> 56);
}

// Top bit set in every zero byte of the word; exact per byte, as no carry
// crosses a byte.
inline uint64_t zero_bytes(uint64_t word) { return ~(((word & LOWS) + LOWS) | word); }

}  // namespace byte_block_detail

struct ByteBlock {
  static constexpr int SIZE = 16;
  using Mask = uint32_t;

  uint64_t words[2];

  static ByteBlock load(const void* from) {
    ByteBlock block;
    std::memcpy(block.words, from, sizeof block.words);
    return block;
  }

  static void store(void* to, ByteBlock block) { std::memcpy(to, block.words, sizeof block.words); }

  static Mask equal(ByteBlock block, uint8_t value) {
    using namespace byte_block_detail;
    return gather_top_bits(zero_bytes(block.words[0] ^ (ONES * value))) |
           gather_top_bits(zero_bytes(block.words[1] ^ (ONES * value))) << 8;
  }

  // Bytes equal to either value: the zero bytes of both are exact, so
  // their top bits are gathered once.
  static Mask equal_either(ByteBlock block, uint8_t first, uint8_t second) {
    using namespace byte_block_detail;
    Mask mask = 0;
    for (int half = 0; half < 2; ++half) {
      uint64_t word = block.words[half];
      mask |= gather_top_bits(zero_bytes(word ^ (ONES * first)) | zero_bytes(word ^ (ONES * second))) << (8 * half);
    }
    return mask;
  }

  // Bytes above value, for value 0x80 or more only: the top bit set and the
  // low seven bits above those of value.
  static Mask above(ByteBlock block, uint8_t value) {
    using namespace byte_block_detail;
    uint64_t add = ONES * (0x7F - (value & 0x7F));
    Mask mask = 0;
    for (int half = 0; half < 2; ++half) {
      uint64_t word = block.words[half];
      mask |= gather_top_bits(word & ((word & LOWS) + add)) << (8 * half);
    }
    return mask;
  }

  // The block with the top bit of every byte set.
  static ByteBlock with_top_bits(ByteBlock block) {
    using namespace byte_block_detail;
    return {{block.words[0] | ~LOWS, block.words[1] | ~LOWS}};
  }

  // The block with the top bit of every byte cleared.
  static ByteBlock without_top_bits(ByteBlock block) {
    using namespace byte_block_detail;
    return {{block.words[0] & LOWS, block.words[1] & LOWS}};
  }
};

#endif
