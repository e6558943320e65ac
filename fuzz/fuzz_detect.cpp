// The detector on spans of bytes. It never gives ENC_AUTO or anything
// but HZ, GB, BIG5, UTF-8 or PLAIN; it gives what the detection rules give; and it
// reads no further than they say: through the first line holding "~{" or
// "~}", or through the line on which the lead bytes pass 256, or to the end,
// and only the first line when that starts with a byte order mark. UTF-8 is
// judged here by decoding code points, not by the detector's byte ranges.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/detect.h"
#include "fuzz/fuzz_check.h"
#include "tests/engine_spans.h"
#include "tests/text_reference.h"

namespace {

constexpr size_t DETECT_LINE_SIZE = 1024;

struct Decision {
  EncodingType result;
  int lines_read;
};

// Whether the UTF-8 sequence of `length` bytes that starts at `bytes` is
// well-formed: continuation bytes 10xxxxxx, and a code point in the shortest
// form, no surrogate, at most U+10FFFF.
bool utf8_sequence_well_formed(const unsigned char* bytes, int length) {
  static const uint32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
  uint32_t code_point = bytes[0] & (0x7F >> length);
  for (int k = 1; k < length; ++k) {
    if ((bytes[k] & 0xC0) != 0x80) return false;
    code_point = code_point << 6 | (bytes[k] & 0x3F);
  }
  return code_point >= shortest[length] && code_point <= 0x10FFFF &&
         !(code_point >= 0xD800 && code_point <= 0xDFFF);
}

// Well-formed UTF-8 with at least one complete multi-byte sequence. A
// sequence cut by the end is allowed when some completion of it is
// well-formed (the second byte decides; later ones never do).
bool is_utf8_text(const std::string& text) {
  bool multi_byte = false;
  size_t i = 0;
  while (i < text.size()) {
    unsigned lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    int length = lead >= 0xF8 ? 0 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0) return false;
    unsigned char sequence[4];
    size_t have = std::min<size_t>(length, text.size() - i);
    for (size_t k = 0; k < have; ++k) sequence[k] = static_cast<unsigned char>(text[i + k]);
    if (have == static_cast<size_t>(length)) {
      if (!utf8_sequence_well_formed(sequence, length)) return false;
      multi_byte = true;
      i += length;
      continue;
    }
    for (size_t k = have; k < 4; ++k) sequence[k] = 0x80;
    bool completes = false;
    for (unsigned second = 0x80; second <= 0xBF && !completes; ++second) {
      if (have == 1) sequence[1] = static_cast<unsigned char>(second);
      completes = utf8_sequence_well_formed(sequence, length);
    }
    return completes && multi_byte;
  }
  return multi_byte;
}

bool starts_with_utf16_byte_order_mark(const std::string& text) {
  return text.rfind("\xFF\xFE", 0) == 0 || text.rfind("\xFE\xFF", 0) == 0;
}

// The rules, one byte at a time.
Decision decide_by_rules(const std::string& bytes) {
  uint32_t leads = 0, low_trails = 0, gb_spaces = 0, big5_spaces = 0;
  bool in_pair = false;
  unsigned held_lead = 0;
  int lines_read = 0;
  std::string read;  // what detection sees of every line it reads
  bool shift_sequence = false;
  for (const std::string& piece : reference_pieces(bytes, DETECT_LINE_SIZE)) {
    ++lines_read;
    std::string seen = up_to_zero(piece);
    if (lines_read == 1 && seen.rfind("\xEF\xBB\xBF", 0) == 0) return {ENC_UTF8, 1};
    if (lines_read == 1 && starts_with_utf16_byte_order_mark(seen)) return {ENC_PLAIN, 1};
    read += seen;
    if (seen.find("~{") != std::string::npos || seen.find("~}") != std::string::npos) {
      shift_sequence = true;
      break;
    }
    for (char c : seen) {
      unsigned b = static_cast<unsigned char>(c);
      if (!in_pair) {
        if (b >= 0x80) {
          ++leads;
          held_lead = b;
          in_pair = true;
        }
        continue;
      }
      if (b >= 0x40 && b <= 0xA0) ++low_trails;
      unsigned code = held_lead * 256 + b;
      if (code == 0xA1A1) ++gb_spaces;
      if (code == 0xA140) ++big5_spaces;
      in_pair = false;
    }
    if (leads > 256) break;
  }
  if (is_utf8_text(read)) return {ENC_UTF8, lines_read};
  if (shift_sequence) return {ENC_HZ, lines_read};
  if (leads == 0) return {ENC_PLAIN, lines_read};
  if (low_trails == 0) return {ENC_GB, lines_read};
  return {big5_spaces >= gb_spaces ? ENC_BIG5 : ENC_GB, lines_read};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  DetectOutcome outcome = detect_in_spans(bytes, 1 + size % 41);
  EncodingType result = outcome.encoding;
  int lines_read = pieces_reached(bytes, outcome.taken);

  fuzz_check(result == ENC_HZ || result == ENC_GB || result == ENC_BIG5 || result == ENC_UTF8 ||
                 result == ENC_PLAIN,
             "the result is HZ, GB, BIG5, UTF-8 or PLAIN");
  Decision rules = decide_by_rules(bytes);
  fuzz_check_number(result, rules.result, "the result is the one the rules give");
  fuzz_check_number(lines_read, rules.lines_read, "no piece is looked at past where the rules stop");
  return 0;
}
