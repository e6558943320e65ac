// The exchange beyond the code tables: unicode_to_big5 and unicode_to_gb
// first, and where they give the blank, the generated counterparts.
#include "engine/exchange.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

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
