/*
 * Reads UTF-8 one byte at a time into units, and writes units as UTF-8. While a sequence is open,
 * needed counts the bytes still due, lower and upper bound the next one, and bytes and length keep
 * what has been read in case it turns out malformed. A byte that does not fit ends the sequence as
 * one UNDEFINED unit and is then read afresh; utf8_read_end lets go a sequence that the input cuts
 * short.
 */
#include "engine/utf8_coder.h"

#include "engine/unit_writing.h"

namespace {

// The sequence so far as one malformed part.
void add_malformed(Utf8ReaderState& state, UnitList& units) {
  add_unit(units, bytes_unit(UnitKind::UNDEFINED, state.bytes, state.length));
  state.needed = 0;
  state.length = 0;
  state.bytes = 0;
  // A lead byte may have narrowed the range, and the next sequence must not inherit that.
  state.lower = 0x80;
  state.upper = 0xBF;
  state.at_start = false;
}

void start_sequence(Utf8ReaderState& state, uint8_t byte, UnitList& units) {
  state.bytes = byte;
  state.length = 1;
  if (byte < 0x80) {
    state.at_start = false;
    TextUnit unit = character_unit(byte);
    add_unit(units, unit);
    state.length = 0;
    return;
  }
  if (byte >= 0xC2 && byte <= 0xDF) {
    state.needed = 1;
    state.code_point = byte & 0x1Fu;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    if (byte == 0xE0) state.lower = 0xA0;  // no overlong form
    if (byte == 0xED) state.upper = 0x9F;  // no surrogate
    state.needed = 2;
    state.code_point = byte & 0x0Fu;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    if (byte == 0xF0) state.lower = 0x90;  // no overlong form
    if (byte == 0xF4) state.upper = 0x8F;  // nothing past U+10FFFF
    state.needed = 3;
    state.code_point = byte & 0x07u;
  } else {
    // Here come stray continuation bytes, 0xC0 and 0xC1, which could only start overlong forms,
    // and 0xF5 and above.
    add_malformed(state, units);
  }
}

void put_utf8(ByteSink& sink, uint32_t code_point) {
  if (code_point < 0x80) {
    put_byte(sink, static_cast<uint8_t>(code_point));
  } else if (code_point < 0x800) {
    put_byte(sink, static_cast<uint8_t>(0xC0 | code_point >> 6));
    put_byte(sink, static_cast<uint8_t>(0x80 | (code_point & 0x3F)));
  } else if (code_point < 0x10000) {
    put_byte(sink, static_cast<uint8_t>(0xE0 | code_point >> 12));
    put_byte(sink, static_cast<uint8_t>(0x80 | (code_point >> 6 & 0x3F)));
    put_byte(sink, static_cast<uint8_t>(0x80 | (code_point & 0x3F)));
  } else {
    put_byte(sink, static_cast<uint8_t>(0xF0 | code_point >> 18));
    put_byte(sink, static_cast<uint8_t>(0x80 | (code_point >> 12 & 0x3F)));
    put_byte(sink, static_cast<uint8_t>(0x80 | (code_point >> 6 & 0x3F)));
    put_byte(sink, static_cast<uint8_t>(0x80 | (code_point & 0x3F)));
  }
}

}  // namespace

void utf8_read_byte(Utf8ReaderState& state, uint8_t byte, UnitList& units) {
  if (state.needed == 0) {
    start_sequence(state, byte, units);
    return;
  }
  if (byte < state.lower || byte > state.upper) {
    // The sequence so far is one malformed part; the byte starts afresh.
    add_malformed(state, units);
    start_sequence(state, byte, units);
    return;
  }
  // The narrowed range holds for the second byte only.
  state.lower = 0x80;
  state.upper = 0xBF;
  // Six bits join at each step: E7 BB 8F goes 0x7, 0x1FB, 0x7ECF.
  state.code_point = state.code_point << 6 | (byte & 0x3Fu);
  state.bytes = state.bytes << 8 | byte;
  ++state.length;
  if (--state.needed > 0) return;
  // Only the very first character is dropped as a mark; a later U+FEFF is kept as text.
  bool byte_order_mark = state.at_start && state.code_point == 0xFEFF;
  state.at_start = false;
  state.length = 0;
  if (!byte_order_mark) add_unit(units, character_unit(state.code_point));
}

// A zero byte counts as input, so a U+FEFF after it is no byte order mark.
void utf8_read_zero_byte(Utf8ReaderState& state) { state.at_start = false; }

void utf8_read_end(Utf8ReaderState& state, UnitList& units) {
  if (state.needed != 0) add_malformed(state, units);
}

void utf8_write_unit(ByteSink& sink, const TextUnit& unit) {
  switch (unit.kind) {
    case UnitKind::CHARACTER:
      put_utf8(sink, unit.code_point);
      if (unit.combining_mark != 0) put_utf8(sink, unit.combining_mark);
      return;
    case UnitKind::UNDEFINED:
    case UnitKind::PLAIN_BYTE:
    case UnitKind::TARGET_CODE:
      // One U+FFFD stands for the whole unit, however many source bytes it has.
      put_utf8(sink, 0xFFFD);
      return;
    case UnitKind::PASSAGE_BYTES:
      put_source_bytes(sink, unit);
      return;
    case UnitKind::PASSAGE_OPEN:
    case UnitKind::PASSAGE_CLOSE:
      return;
  }
}
