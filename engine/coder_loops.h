// The outer loop of every coder (engine/convert_loops.h, the converter
// between HZ, GB and BIG5; engine/utf8_convert_loops.h, the UTF-8 coders):
// the pieces of a line, the fast loop while the room allows it, the byte
// machine for the rest, the room check and the end of input. As those
// headers, it is included by one file per block width and everything here
// has internal linkage, so that no copy built with AVX2 serves the
// baseline path.
//
// Pieces: the bytes are counted from each line's start in pieces of
// LINE_PIECE_SIZE (engine/encoding.h), and a zero byte passes over the rest
// of its piece. Only a zero byte needs to know where its piece ends, so the
// count is worked out from the last LF when a zero byte or the end of a
// call comes, not kept byte by byte.
//
// Room: the fast loop is given as many bytes as FAST_GROWTH per byte leaves
// within the room less FAST_MARGIN, which covers its stores past what it
// wrote. That it kept within the reckoning is checked in every build, and
// a broken reckoning stops the program (room_overrun) rather than write
// past the caller's room. A byte through the machine is taken only with
// the room its step needs; with less room left than the end of input
// writes, the call says OUTPUT_FULL and the next one applies the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/coder_result.h"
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

// The loops' reckoning of the room failed (as the tests and fuzzing hold it
// not to): they stop the program rather than go on past the caller's room.
[[noreturn]] inline void room_overrun() { std::abort(); }

// One call of a coder over a span. Coder gives its room constants:
// MIN_ROOM (the least room a call takes), STEP_ROOM (the most one byte
// through the machine writes; step_room, the most from the state at hand),
// END_ROOM (the most the end of input writes), FAST_GROWTH (the most the
// fast loop writes per byte it takes), FAST_MARGIN (the room kept back
// from its reckoning, for the stores it makes past what it wrote) and
// HELD_ROOM (what the bytes held before the fast loop may add past
// FAST_GROWTH); and its parts: fast (up to stop, a zero byte, or a byte it
// leaves to the machine), step (one byte, never a zero byte, through the
// machine), zero_byte (what a zero byte changes in the state) and finish
// (the end of input).
template <typename Coder, typename State>
CoderProgress run_coder(const Coder& coder, State& state, const char* input, size_t in_size, char* output,
                        size_t out_size, bool last) {
  static_assert(Coder::MIN_ROOM >= Coder::STEP_ROOM && Coder::MIN_ROOM >= Coder::END_ROOM);
  static_assert(Coder::FAST_MARGIN > Coder::HELD_ROOM);
  if (out_size < Coder::MIN_ROOM) return {CoderResult::OUTPUT_FULL, 0, 0};
  const auto* p = reinterpret_cast<const uint8_t*>(input);
  const uint8_t* end = p + in_size;
  char* o = output;
  char* out_end = output + out_size;
  // Where the piece count was last brought up to date.
  const uint8_t* counted = p;
  bool full = false;
  while (p < end) {
    if (state.skip > 0) {
      p = pass_over_piece(state, p, end);
      if (state.skip == 0) counted = p;
      continue;
    }
    size_t room = static_cast<size_t>(out_end - o);
    if (room > Coder::FAST_MARGIN) {
      size_t fast_bytes = (room - Coder::FAST_MARGIN) / Coder::FAST_GROWTH;
      const uint8_t* stop = p + smaller(static_cast<size_t>(end - p), fast_bytes);
      p = coder.fast(state, p, stop, o);
      // Within the room reckoned on: FAST_GROWTH for each byte taken, and
      // HELD_ROOM for what was held before; so the stores past what it
      // wrote stayed within FAST_MARGIN.
      if (out_end - o < static_cast<ptrdiff_t>(Coder::FAST_MARGIN - Coder::HELD_ROOM)) room_overrun();
      if (p == end) break;
      room = static_cast<size_t>(out_end - o);
    }
    if (*p == 0) {
      // A zero byte: the rest of its piece is passed over.
      counted = p = start_passing_over_piece(state, p, counted);
      Coder::zero_byte(state);
      continue;
    }
    if (room < Coder::step_room(state)) {
      full = true;
      break;
    }
    o = coder.step(state, *p++, o);
  }
  if (o > out_end) room_overrun();
  if (state.skip == 0) state.piece_used = piece_used_after(state.piece_used, counted, p);
  if (!full && last) {
    if (static_cast<size_t>(out_end - o) < Coder::END_ROOM)
      full = true;
    else
      o = coder.finish(state, o);
  }
  return {full ? CoderResult::OUTPUT_FULL : CoderResult::INPUT_EMPTY,
          static_cast<size_t>(p - reinterpret_cast<const uint8_t*>(input)), static_cast<size_t>(o - output)};
}

}  // namespace
