// detect_encoding over in-memory input. It never gives ENC_AUTO or anything
// but HZ, GB, BIG5 or PLAIN; it gives what the detection rules give; and it
// reads no further than they say: through the first line holding "~{" or
// "~}", or through the line on which the lead bytes pass 256, or to the end.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/detect.h"
#include "fuzz/fuzz_check.h"
#include "tests/memory_text_file.h"

namespace {

constexpr size_t DETECT_LINE_SIZE = 1024;

struct Decision {
  EncodingType result;
  int lines_read;
};

// The rules, one byte at a time.
Decision decide_by_rules(const std::string& bytes) {
  uint32_t leads = 0, low_trails = 0, gb_spaces = 0, big5_spaces = 0;
  bool in_pair = false;
  unsigned held_lead = 0;
  int lines_read = 0;
  for (const std::string& piece : fuzz_line_pieces(bytes, DETECT_LINE_SIZE)) {
    ++lines_read;
    std::string seen = fuzz_up_to_zero(piece);
    if (seen.find("~{") != std::string::npos || seen.find("~}") != std::string::npos)
      return {ENC_HZ, lines_read};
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
  if (leads == 0) return {ENC_PLAIN, lines_read};
  if (low_trails == 0) return {ENC_GB, lines_read};
  return {big5_spaces >= gb_spaces ? ENC_BIG5 : ENC_GB, lines_read};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  TextFile* input = memory_input(bytes);
  EncodingType result = detect_encoding(input);
  int lines_read = memory_lines_read(input);
  memory_free(input);

  fuzz_check(result == ENC_HZ || result == ENC_GB || result == ENC_BIG5 || result == ENC_PLAIN,
             "the result is HZ, GB, BIG5 or PLAIN");
  Decision rules = decide_by_rules(bytes);
  fuzz_check_number(result, rules.result, "the result is the one the rules give");
  fuzz_check_number(lines_read, rules.lines_read, "no line is read past where the rules stop");
  return 0;
}
