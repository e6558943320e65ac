// UTF-8 to and from units: the decoder reads UTF-8 input as the WHATWG
// Encoding Standard's decoder does (each maximal malformed part UNDEFINED,
// a byte order mark at the very start dropped), the encoder writes
// characters as they are. The fast coders of engine/utf8_convert.h are
// these composed with the other encodings' coders.
#pragma once

#include <cstdint>

#include "engine/text_units.h"

struct Utf8ReaderState {
  bool operator==(const Utf8ReaderState&) const = default;
  bool at_start = true;  // nothing read yet but what may be a byte order mark
  // The sequence being read: its code point so far, the bytes it still
  // needs, the range its next byte must lie in, and its bytes read.
  uint32_t code_point = 0;
  uint32_t bytes = 0;
  uint8_t length = 0;
  uint8_t needed = 0;
  uint8_t lower = 0x80;
  uint8_t upper = 0xBF;
};

void utf8_read_byte(Utf8ReaderState& state, uint8_t byte, UnitList& units);

// A zero byte passed over: a byte order mark after it is text.
void utf8_read_zero_byte(Utf8ReaderState& state);

// The end of input: a sequence left unfinished is UNDEFINED.
void utf8_read_end(Utf8ReaderState& state, UnitList& units);

// The UTF-8 encoder: a character (and its combining mark) as UTF-8,
// UNDEFINED as U+FFFD.
void utf8_write_unit(ByteSink& sink, const TextUnit& unit);
