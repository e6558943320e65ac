/*
 * Reads a BIG5 byte pair into a text unit, and writes units out as BIG5 through the shared
 * double-byte writer.
 */
#include "engine/big5_coder.h"

#include "engine/code_tables.h"
#include "engine/unit_writing.h"
#include "engine/utf8_tables.h"

TextUnit big5_pair_unit(uint8_t lead, uint8_t trail) {
  uint32_t code = static_cast<uint32_t>(lead) << 8 | trail;
  // Zero stands for no character, so such a pair falls through to UNDEFINED below.
  if (uint32_t code_point = big5_pair_to_unicode(lead, trail)) {
    TextUnit unit = bytes_unit(UnitKind::CHARACTER, code, 2);
    unit.code_point = code_point;
    unit.combining_mark = big5_pair_combining_mark(lead, trail);
    return unit;
  }
  return bytes_unit(UnitKind::UNDEFINED, code, 2);
}

void big5_write_unit(ByteSink& sink, const TextUnit& unit) {
  write_double_byte_unit(sink, unit, unicode_to_big5, BIG5_IDEOGRAPHIC_SPACE);
}
