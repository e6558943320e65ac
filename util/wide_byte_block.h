// Thirty-two bytes at a time with AVX2: the same operations as ByteBlock
// (util/byte_block.h), for the files built with -mavx2 -mbmi -mbmi2 and
// called only where the processor has them (util/block_width.h). Those
// files include no header whose inline functions the baseline files also
// use; this one is theirs alone, and its type has internal linkage, so that
// even an unoptimised build keeps its functions out of the linker's choice
// (tests/wide_objects_test.sh checks the objects).
#pragma once

#include <immintrin.h>

#include <cstdint>

namespace {

struct WideByteBlock {
  static constexpr int SIZE = 32;
  // Masks of up to two blocks.
  using Mask = uint64_t;

  __m256i bytes;

  static WideByteBlock load(const void* from) { return {_mm256_loadu_si256(static_cast<const __m256i*>(from))}; }

  static void store(void* to, WideByteBlock block) { _mm256_storeu_si256(static_cast<__m256i*>(to), block.bytes); }

  // The mask goes through uint32_t so that bit 31 does not spread into the
  // high half.
  static Mask equal(WideByteBlock block, uint8_t value) {
    __m256i equal = _mm256_cmpeq_epi8(block.bytes, _mm256_set1_epi8(static_cast<char>(value)));
    return static_cast<uint32_t>(_mm256_movemask_epi8(equal));
  }

  // Bytes equal to either value: one mask for the two compares.
  static Mask equal_either(WideByteBlock block, uint8_t first, uint8_t second) {
    __m256i either = _mm256_or_si256(_mm256_cmpeq_epi8(block.bytes, _mm256_set1_epi8(static_cast<char>(first))),
                                     _mm256_cmpeq_epi8(block.bytes, _mm256_set1_epi8(static_cast<char>(second))));
    return static_cast<uint32_t>(_mm256_movemask_epi8(either));
  }

  // Bytes above value, for value 0x80 or more only: with the top bit
  // flipped they compare as signed bytes.
  static Mask above(WideByteBlock block, uint8_t value) {
    __m256i flip = _mm256_set1_epi8(static_cast<char>(0x80));
    __m256i above =
        _mm256_cmpgt_epi8(_mm256_xor_si256(block.bytes, flip), _mm256_set1_epi8(static_cast<char>(value ^ 0x80)));
    return static_cast<uint32_t>(_mm256_movemask_epi8(above));
  }

  // The block with the top bit of every byte set.
  static WideByteBlock with_top_bits(WideByteBlock block) {
    return {_mm256_or_si256(block.bytes, _mm256_set1_epi8(static_cast<char>(0x80)))};
  }

  // The block with the top bit of every byte cleared.
  static WideByteBlock without_top_bits(WideByteBlock block) {
    return {_mm256_and_si256(block.bytes, _mm256_set1_epi8(0x7F))};
  }
};

}  // namespace
