// What a tilde and the byte after it mean, outside an HZ passage and inside
// one: the grammar both decoders read (engine/convert_loops.h and
// engine/utf8_convert.cpp, engine/utf8_convert_loops.h), each writing the
// meaning its own way. Plain constexpr functions in an unnamed namespace,
// so that the loop headers' instances, one per block width, share nothing.
#pragma once

#include <cstdint>

namespace {

enum class TildeMeaning : uint8_t {
  OPEN_PASSAGE,       // "~{"
  CLOSE_PASSAGE,      // "~}"
  ONE_TILDE,          // "~~" written as "~"
  TWO_TILDES,         // "~~" kept as it is
  LINE_END,           // "~" LF written as LF
  LINE_CONTINUATION,  // "~" LF dropped whole
  TILDE_LINE_END,     // "~" LF kept as it is
  TILDE_THEN_BYTE,    // the tilde written, the byte read afresh
  DROPPED,            // both dropped
};

// Outside a passage. Only HZ input folds "~~" and continues lines; GB and
// BIG5 text keeps its tildes as they are but for "~{".
constexpr TildeMeaning tilde_outside_passage(uint8_t next, bool hz_input) {
  if (next == '{') return TildeMeaning::OPEN_PASSAGE;
  if (next == '~') return hz_input ? TildeMeaning::ONE_TILDE : TildeMeaning::TWO_TILDES;
  if (next == '\n') return hz_input ? TildeMeaning::LINE_CONTINUATION : TildeMeaning::TILDE_LINE_END;
  return TildeMeaning::TILDE_THEN_BYTE;
}

// Inside a passage, of any input.
constexpr TildeMeaning tilde_inside_passage(uint8_t next) {
  if (next == '}') return TildeMeaning::CLOSE_PASSAGE;
  if (next == '~') return TildeMeaning::ONE_TILDE;
  if (next == '\n') return TildeMeaning::LINE_END;
  return TildeMeaning::DROPPED;
}

}  // namespace
