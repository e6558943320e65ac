// Encoding detection by content: HZ by its shift sequences, otherwise GB2312
// or BIG5 by the trail bytes of the double-byte characters in the first part
// of the input.
#include "engine/detect.h"

#include <cstdint>
#include <cstring>

#include "engine/code_tables.h"

namespace {

constexpr int LINE_BUFFER_SIZE = 1024;

// Reading stops after the line on which more lead bytes than this were seen.
constexpr uint32_t LEAD_COUNT_LIMIT = 256;

struct PairCounts {
  uint32_t leads = 0;
  uint32_t low_trails = 0;  // trail bytes 0x40-0xA0: only BIG5 has them
  uint32_t gb_spaces = 0;
  uint32_t big5_spaces = 0;
  bool in_pair = false;  // the last byte seen was a lead byte
  unsigned char held_lead = 0;
};

// True when the bytes hold "~{" or "~}". Only this one line (or piece of a
// long line) is looked at: a sequence split over two pieces is not found.
bool has_shift_sequence(const char* bytes, size_t length) {
  const char* end = bytes + length;
  const char* p = bytes;
  while (p < end) {
    const char* tilde = static_cast<const char*>(std::memchr(p, '~', end - p));
    if (!tilde || tilde + 1 >= end) return false;
    if (tilde[1] == '{' || tilde[1] == '}') return true;
    p = tilde + 1;
  }
  return false;
}

// Pairs the bytes into double-byte characters and counts them. The pair
// state is carried in counts, so a lead byte at the end of one line takes
// the first byte of the next as its trail (whatever that byte is, LF too).
void count_pairs(const unsigned char* bytes, size_t length, PairCounts& counts) {
  for (size_t i = 0; i < length; ++i) {
    unsigned char b = bytes[i];
    if (!counts.in_pair) {
      if (b >= 0x80) {
        ++counts.leads;
        counts.held_lead = b;
        counts.in_pair = true;
      }
      continue;
    }
    if (b >= 0x40 && b <= 0xA0) ++counts.low_trails;
    DbcsCode code = static_cast<DbcsCode>(counts.held_lead << 8 | b);
    if (code == GB_IDEOGRAPHIC_SPACE) ++counts.gb_spaces;
    if (code == BIG5_IDEOGRAPHIC_SPACE) ++counts.big5_spaces;
    counts.in_pair = false;
  }
}

}  // namespace

EncodingType detect_encoding(TextFile* input) {
  char line[LINE_BUFFER_SIZE];
  PairCounts counts;
  while (read_text_line(line, LINE_BUFFER_SIZE, input)) {
    // A zero byte hides the rest of the line from both the search and the
    // count.
    size_t length = std::strlen(line);
    if (has_shift_sequence(line, length)) return ENC_HZ;
    count_pairs(reinterpret_cast<const unsigned char*>(line), length, counts);
    if (counts.leads > LEAD_COUNT_LIMIT) break;
  }
  if (counts.leads == 0) return ENC_PLAIN;
  if (counts.low_trails == 0) return ENC_GB;
  return counts.big5_spaces >= counts.gb_spaces ? ENC_BIG5 : ENC_GB;
}
