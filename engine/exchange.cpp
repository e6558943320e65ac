// The exchange beyond the code tables: unicode_to_big5 and unicode_to_gb
// first, and where they give the blank, the generated counterparts.
#include "engine/exchange.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

#include "engine/code_tables.h"
#include "engine/utf8_tables.h"

namespace {

struct ExchangeEntry {
  uint32_t code_point;
  DbcsCode code;
};

#include "engine/exchange_data.h"

template <std::size_t N>
DbcsCode find_entry(const ExchangeEntry (&entries)[N], uint32_t code_point, DbcsCode blank) {
  const ExchangeEntry* entry =
      std::lower_bound(std::begin(entries), std::end(entries), code_point,
                       [](const ExchangeEntry& e, uint32_t value) { return e.code_point < value; });
  return entry != std::end(entries) && entry->code_point == code_point ? entry->code : blank;
}

}  // namespace

DbcsCode exchange_to_big5(uint32_t code_point) {
  DbcsCode direct = unicode_to_big5(code_point);
  if (direct != BIG5_IDEOGRAPHIC_SPACE) return direct;
  return find_entry(exchange_to_big5_entries, code_point, BIG5_IDEOGRAPHIC_SPACE);
}

DbcsCode exchange_to_gb(uint32_t code_point) {
  DbcsCode direct = unicode_to_gb(code_point);
  if (direct != GB_IDEOGRAPHIC_SPACE) return direct;
  return find_entry(exchange_to_gb_entries, code_point, GB_IDEOGRAPHIC_SPACE);
}

// ---- The exchange on units ----

namespace {

TextUnit target_code(uint32_t code) { return bytes_unit(UnitKind::TARGET_CODE, code, 2); }

// A lone lead byte cut short by the end of input: written as no bytes (an
// HZ output still opens its run for it).
TextUnit cut_code() { return bytes_unit(UnitKind::TARGET_CODE, 0, 0); }

bool is_pair(const TextUnit& unit) {
  return (unit.kind == UnitKind::CHARACTER || unit.kind == UnitKind::UNDEFINED) && unit.length == 2;
}

TextUnit from_utf8(const TextUnit& unit, DbcsCode (*code_of)(uint32_t), DbcsCode blank) {
  if (unit.kind == UnitKind::UNDEFINED) return target_code(blank);
  if (unit.kind == UnitKind::CHARACTER && unit.code_point >= 0x80) return target_code(code_of(unit.code_point));
  return unit;
}

TextUnit gb_to_big5_unit(const TextUnit& unit) {
  if (is_pair(unit) && (unit.in_passage || in_gb_table(unit.source))) return target_code(gb_to_big5(
      static_cast<DbcsCode>(unit.source)));
  if (unit.kind == UnitKind::CHARACTER && unit.length >= 2) return target_code(exchange_to_big5(unit.code_point));
  if (is_pair(unit)) return target_code(BIG5_IDEOGRAPHIC_SPACE);
  return unit;
}

TextUnit gb_to_gb2312_unit(const TextUnit& unit) {
  if (is_pair(unit) && (unit.kind == UnitKind::UNDEFINED || in_gb_table(unit.source)))
    return target_code(unit.source);
  if (unit.kind == UnitKind::CHARACTER && unit.length >= 2) return target_code(exchange_to_gb(unit.code_point));
  return unit;
}

TextUnit big5_to_gb_unit(const TextUnit& unit) {
  if (is_pair(unit) && unit.in_passage) return target_code(unit.source);
  if (is_pair(unit) && in_big5_table(unit.source)) return target_code(big5_to_gb(static_cast<DbcsCode>(unit.source)));
  // Beyond the table only Big5-HKSCS's characters are exchanged; big5's and
  // cp950's own there (the kana of lead 0xC7: BIG5 writes them at the code
  // they were read from) are the blank, as the table's neighbours.
  if (unit.kind == UnitKind::CHARACTER && unit.length >= 2 && unicode_to_big5(unit.code_point) != unit.source)
    return target_code(exchange_to_gb(unit.code_point));
  if (is_pair(unit)) return target_code(GB_IDEOGRAPHIC_SPACE);
  return unit;
}

}  // namespace

ExchangeRoute exchange_route(EncodingType source, EncodingType target) {
  if (target == ENC_UTF8) return ExchangeRoute::TO_UTF8;
  if (source == ENC_UTF8) return target == ENC_BIG5 ? ExchangeRoute::FROM_UTF8_TO_BIG5 : ExchangeRoute::FROM_UTF8_TO_GB;
  if (source == ENC_BIG5) return ExchangeRoute::BIG5_TO_GB;
  if (target == ENC_BIG5) return ExchangeRoute::GB_TO_BIG5;
  return source == ENC_GB ? ExchangeRoute::GB_TO_GB2312 : ExchangeRoute::GB_KEEP;
}

TextUnit exchange_unit(ExchangeRoute route, const TextUnit& unit) {
  switch (route) {
    case ExchangeRoute::TO_UTF8:
      return unit.kind == UnitKind::UNDEFINED ? character_unit(0xFFFD) : unit;
    case ExchangeRoute::FROM_UTF8_TO_GB: return from_utf8(unit, unicode_to_gb, GB_IDEOGRAPHIC_SPACE);
    case ExchangeRoute::FROM_UTF8_TO_BIG5: return from_utf8(unit, unicode_to_big5, BIG5_IDEOGRAPHIC_SPACE);
    default: break;
  }
  if (unit.kind == UnitKind::UNDEFINED && unit.length == 1) return cut_code();
  switch (route) {
    case ExchangeRoute::GB_TO_BIG5: return gb_to_big5_unit(unit);
    case ExchangeRoute::GB_TO_GB2312: return gb_to_gb2312_unit(unit);
    case ExchangeRoute::BIG5_TO_GB: return big5_to_gb_unit(unit);
    default: return is_pair(unit) ? target_code(unit.source) : unit;  // GB_KEEP
  }
}
