// What the byte loops of both coders (engine/convert_loops.h and
// engine/utf8_convert_loops.h) share about lines and their pieces. As those
// headers, it is included by one file per block width and everything here
// has internal linkage, so that no copy built with AVX2 serves the
// baseline path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/encoding.h"

namespace {

constexpr uint8_t LF = '\n';

inline size_t smaller(size_t a, size_t b) { return a < b ? a : b; }

// The count of the current piece's bytes once [from, to) has been taken
// after `used` of them.
inline size_t piece_used_after(size_t used, const uint8_t* from, const uint8_t* to) {
  for (const uint8_t* q = to; q > from; --q)
    if (q[-1] == LF) return static_cast<size_t>(to - q) % LINE_PIECE_SIZE;
  return (used + static_cast<size_t>(to - from)) % LINE_PIECE_SIZE;
}

// Passes over the bytes of a piece after its zero byte, up to and with the
// LF that ends it, or until the piece's count is used up; once it ends
// (state.skip is 0), the next piece is counted from the byte it gives.
template <typename State>
const uint8_t* pass_over_piece(State& state, const uint8_t* p, const uint8_t* stop) {
  size_t look = smaller(state.skip, static_cast<size_t>(stop - p));
  if (const void* lf = std::memchr(p, LF, look)) {
    state.skip = 0;
    state.piece_used = 0;
    return static_cast<const uint8_t*>(lf) + 1;
  }
  state.skip -= look;
  if (state.skip == 0) state.piece_used = 0;
  return p + look;
}

// At the zero byte at p, the piece's count having been brought up to date
// at `counted`: the rest of the piece is to be passed over, and the count
// starts afresh from the byte after the zero byte, which it gives.
template <typename State>
const uint8_t* start_passing_over_piece(State& state, const uint8_t* p, const uint8_t* counted) {
  size_t at = piece_used_after(state.piece_used, counted, p);
  state.skip = LINE_PIECE_SIZE - at - 1;
  state.piece_used = 0;
  return p + 1;
}

}  // namespace
