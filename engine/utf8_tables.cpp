// The generated UTF-8 tables, declared in engine/utf8_tables.h, and the
// lookup of GB18030's four-byte codes.
#include "engine/utf8_tables.h"

#include <algorithm>
#include <iterator>

namespace {

// A run of four-byte codes whose code points go up with them: the code's
// place among the four-byte codes (from 0x81308130, in byte order) where the
// run starts, and its code point. A run ends where the next one starts.
struct Gb18030FourRun {
  uint16_t first_index;
  uint16_t first_code_point;
};

}  // namespace

#include "engine/utf8_tables_data.h"

uint32_t gb18030_four_to_unicode(uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4) {
  if (b1 < 0x81 || b1 > 0xFE || b3 < 0x81 || b3 > 0xFE) return 0;
  if (b2 < 0x30 || b2 > 0x39 || b4 < 0x30 || b4 > 0x39) return 0;
  uint32_t index = (((b1 - 0x81u) * 10 + (b2 - 0x30u)) * 126 + (b3 - 0x81u)) * 10 + (b4 - 0x30u);
  if (index < GB18030_FOUR_BMP_CODES) {
    const Gb18030FourRun* run =
        std::upper_bound(std::begin(gb18030_four_runs), std::end(gb18030_four_runs), index,
                         [](uint32_t value, const Gb18030FourRun& r) { return value < r.first_index; }) - 1;
    return run->first_code_point + (index - run->first_index);
  }
  if (index < GB18030_FOUR_SUPPLEMENTARY_FIRST) return 0;
  uint32_t code_point = 0x10000 + (index - GB18030_FOUR_SUPPLEMENTARY_FIRST);
  return code_point <= 0x10FFFF ? code_point : 0;
}
