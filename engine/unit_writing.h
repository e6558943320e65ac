// What the GB and BIG5 encoders share: the units a double-byte target
// writes, given the target's code of a character and its blank.
#pragma once

#include <cstdint>

#include "engine/encoding.h"
#include "engine/text_units.h"

// The unit's source bytes, the first first.
inline void put_source_bytes(ByteSink& sink, const TextUnit& unit) {
  for (int i = unit.length - 1; i >= 0; --i) put_byte(sink, static_cast<uint8_t>(unit.source >> (8 * i)));
}

inline void write_double_byte_unit(ByteSink& sink, const TextUnit& unit, DbcsCode (*code_of)(uint32_t),
                                   DbcsCode blank) {
  switch (unit.kind) {
    case UnitKind::CHARACTER:
      if (unit.code_point < 0x80)
        put_byte(sink, static_cast<uint8_t>(unit.code_point));
      else
        put_code_bytes(sink, code_of(unit.code_point));
      return;
    case UnitKind::UNDEFINED:
      put_code_bytes(sink, blank);
      return;
    case UnitKind::TARGET_CODE:
      if (unit.length == 2) put_code_bytes(sink, unit.source);
      return;
    case UnitKind::PLAIN_BYTE:
    case UnitKind::PASSAGE_BYTES:
      put_source_bytes(sink, unit);
      return;
    case UnitKind::PASSAGE_OPEN:
      put_byte(sink, '~');
      put_byte(sink, '{');
      return;
    case UnitKind::PASSAGE_CLOSE:
      put_byte(sink, '~');
      put_byte(sink, '}');
      return;
  }
}
