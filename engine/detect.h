// Encoding detection by content, as pure code over buffers that its caller
// owns: it looks at the delivered bytes of an input (CR LF already made LF,
// cut at the first 0x1A) in spans of any size, until it has decided, and
// tells HZ, GB or BIG5 from text with nothing to convert: ASCII text, and
// text in UTF-8 or UTF-16 (a byte order mark, or well-formed UTF-8 with a
// multi-byte sequence in what is read).
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/encoding.h"

struct PairCounts {
  uint32_t leads = 0;
  uint32_t low_trails = 0;  // trail bytes 0x40-0xA0: only BIG5 has them
  uint32_t gb_spaces = 0;
  uint32_t big5_spaces = 0;
  bool in_pair = false;  // the last byte counted was a lead byte
  unsigned char held_lead = 0;
};

// Whether the bytes looked at so far are well-formed UTF-8 (RFC 3629),
// carried from piece to piece like the pair state.
struct Utf8Check {
  bool well_formed = true;
  bool multi_byte = false;          // a complete multi-byte sequence was seen
  uint8_t continuations = 0;        // continuation bytes the sequence still needs
  uint8_t low = 0x80, high = 0xBF;  // the range of the next continuation byte
};

// A byte order mark at the very start of the input.
enum class ByteOrderMark : uint8_t { NONE, UTF8, UTF16 };

// The input is looked at in the converter's pieces: a line, or each
// LINE_PIECE_SIZE bytes of a longer one (engine/encoding.h), up to the
// piece's first zero byte.
struct DetectorState {
  char piece[LINE_PIECE_SIZE];  // the current piece's bytes before its zero byte
  size_t piece_seen = 0;          // how many of them
  size_t piece_taken = 0;         // bytes of the current piece taken, hidden ones too
  bool hidden = false;            // a zero byte hides the rest of the piece
  bool first_piece = true;
  PairCounts counts;
  Utf8Check utf8;
  ByteOrderMark byte_order_mark = ByteOrderMark::NONE;
  bool shift_sequence = false;  // "~{" or "~}" within one piece
  bool done = false;            // decided: no more bytes are wanted
};

// Takes bytes from input[0, size) until it has decided, and gives how many
// it took: all of them, unless it decided on the way, after the piece that
// decided it (a byte order mark on the first, an HZ shift sequence, or the
// lead bytes passing their limit). last marks the input's final span.
size_t detect_bytes(DetectorState& state, const char* input, size_t size, bool last);

// True once detect_bytes wants no more bytes.
inline bool detector_done(const DetectorState& state) { return state.done; }

// HZ, GB or BIG5, or ENC_PLAIN when nothing is to be converted; from the
// bytes taken (all of the input, after a span marked last).
EncodingType detected_encoding(const DetectorState& state);
