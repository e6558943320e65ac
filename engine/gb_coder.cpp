/*
 * Turns GB pairs and four-byte forms, gathered beforehand by the caller, into units, and units
 * into GB bytes. A lookup that gives zero means no character, and the code read is kept in the
 * unit, first byte highest. Writing goes through the shared double-byte writer, given the GB
 * lookup and blank.
 */
#include "engine/gb_coder.h"

#include "engine/code_tables.h"
#include "engine/unit_writing.h"
#include "engine/utf8_tables.h"

TextUnit gb_pair_unit(uint8_t lead, uint8_t trail) {
  uint32_t code = static_cast<uint32_t>(lead) << 8 | trail;
  if (uint32_t code_point = gb18030_pair_to_unicode(lead, trail)) {
    TextUnit unit = bytes_unit(UnitKind::CHARACTER, code, 2);
    unit.code_point = code_point;
    return unit;
  }
  return bytes_unit(UnitKind::UNDEFINED, code, 2);
}

TextUnit gb_passage_pair_unit(uint8_t lead, uint8_t trail) {
  // The lookup takes eight-bit codes, so 0x30 0x21 is looked up as 0xB0A1.
  auto eight_bit_lead = static_cast<uint8_t>(lead | 0x80);
  auto eight_bit_trail = static_cast<uint8_t>(trail | 0x80);
  uint32_t code = static_cast<uint32_t>(eight_bit_lead) << 8 | eight_bit_trail;
  uint32_t code_point = gbk_pair_to_unicode(eight_bit_lead, eight_bit_trail);
  TextUnit unit = bytes_unit(code_point ? UnitKind::CHARACTER : UnitKind::UNDEFINED, code, 2);
  unit.code_point = code_point;
  unit.in_passage = true;
  return unit;
}

bool gb_form_unit(uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4, TextUnit& unit) {
  uint32_t code_point = gb18030_four_to_unicode(b1, b2, b3, b4);
  // The unit is left untouched, so the caller can read its held bytes another way.
  if (code_point == 0) return false;
  unit = bytes_unit(UnitKind::CHARACTER, static_cast<uint32_t>(b1) << 24 | b2 << 16 | b3 << 8 | b4, 4);
  unit.code_point = code_point;
  return true;
}

void gb_write_unit(ByteSink& sink, const TextUnit& unit) {
  write_double_byte_unit(sink, unit, unicode_to_gb, GB_IDEOGRAPHIC_SPACE);
}
