// The units that flow from a decoder through the exchange to an encoder
// (engine/character_path.h): characters with the bytes they were read
// from, bytes that the source's set reads as no character, codes of the
// target's set, and the input's own HZ passages where an HZ output copies
// them. The legacy conversions' rules are defined on codes, not only on
// characters, so a unit keeps its source bytes beside its code point.
// Also the small list a decoder fills for one byte, and the byte sink
// every encoder writes through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

enum class UnitKind : uint8_t {
  CHARACTER,    // code_point (and combining_mark); source: the pair or form read, if any
  UNDEFINED,    // source: bytes the set reads as no character (a lone byte, a pair)
  PLAIN_BYTE,   // source: a single byte that is no character, copied (0x80 in legacy text)
  TARGET_CODE,  // source: a code of the target's set, written as it stands (length 2, or 0 for a cut one)
  PASSAGE_OPEN,   // an input passage's "~{", copied (HZ output)
  PASSAGE_BYTES,  // source: bytes of an input passage, copied as they stand (HZ output)
  PASSAGE_CLOSE,  // its "~}"
};

struct TextUnit {
  bool operator==(const TextUnit&) const = default;
  UnitKind kind = UnitKind::CHARACTER;
  uint8_t length = 0;       // bytes of `source`: 0 (none), 1, 2 or 4
  bool in_passage = false;  // read inside an HZ passage (its pair made eight-bit)
  uint32_t code_point = 0;
  uint32_t combining_mark = 0;  // the second character of a Big5-HKSCS pair read as two
  uint32_t source = 0;          // the bytes, the first in the highest used byte
};

inline TextUnit character_unit(uint32_t code_point) {
  TextUnit unit;
  unit.code_point = code_point;
  return unit;
}

inline TextUnit bytes_unit(UnitKind kind, uint32_t source, uint8_t length) {
  TextUnit unit;
  unit.kind = kind;
  unit.source = source;
  unit.length = length;
  return unit;
}

// The units one byte (or the end) gives: at most four, when a lead byte, a
// digit and a lead byte are let go before the byte; room for twice that.
constexpr size_t UNITS_PER_BYTE = 8;
struct UnitList {
  TextUnit unit[UNITS_PER_BYTE];
  size_t count = 0;
};

inline void add_unit(UnitList& list, const TextUnit& unit) {
  if (list.count == UNITS_PER_BYTE) std::abort();  // a decoder broke its own count
  list.unit[list.count++] = unit;
}

// Where an encoder writes: up to `end`, which its caller reckoned from
// the room; each LF goes out as CR LF with crlf. Writing past `end` stops
// the program (the room's reckoning is wrong) rather than the caller's
// buffer.
struct ByteSink {
  char* at;
  char* end;
  bool crlf;
};

inline void put_byte(ByteSink& sink, uint8_t byte) {
  if (sink.crlf && byte == '\n') {
    if (sink.at == sink.end) std::abort();
    *sink.at++ = '\r';
  }
  if (sink.at == sink.end) std::abort();
  *sink.at++ = static_cast<char>(byte);
}

inline void put_code_bytes(ByteSink& sink, uint32_t code) {
  put_byte(sink, static_cast<uint8_t>(code >> 8));
  put_byte(sink, static_cast<uint8_t>(code & 0xFF));
}
