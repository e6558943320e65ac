// The converter on spans of bytes, for the six conversions that the driver
// makes, on every block width this processor runs. Each run checks, for the
// fuzz bytes taken as they are:
//   - the bytes are those of a plain byte-at-a-time reading of the
//     conversion rules (tests/convert_model.cpp), GB18030's four-byte forms
//     included, whole and in spans of a size the input picks, with the
//     least output room at every call;
// and, for GB2312 text built from the fuzz bytes (printable ASCII with "~"
// anywhere but before "{", LF, and pairs of bytes 0xA1-0xFE):
//   - GB -> HZ gives valid HZ (RFC 1843), and so does BIG5 -> HZ;
//   - GB -> HZ -> GB gives the text back, and HZ -> GB -> HZ its HZ form;
//   - GB -> BIG5 -> GB gives every character x back as
//     big5_to_gb(gb_to_big5(x)), so x itself wherever the tables round-trip;
//   - HZ -> BIG5 agrees with GB -> BIG5, and BIG5 -> HZ with the HZ form of
//     what BIG5 -> GB gives, which is also what that HZ reads back as.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/code_tables.h"
#include "engine/convert.h"
#include "fuzz/fuzz_check.h"
#include "tests/convert_model.h"
#include "tests/engine_spans.h"
#include "util/block_width.h"

namespace {

struct Conversion {
  const char* name;
  EncodingType source;
  EncodingType target;
};

// The driver's calls, as its run loop makes them (the converter takes the
// tables of source and target).
const Conversion HZ_TO_GB = {"HZ to GB", ENC_HZ, ENC_GB};
const Conversion HZ_TO_BIG5 = {"HZ to BIG5", ENC_HZ, ENC_BIG5};
const Conversion GB_TO_HZ = {"GB to HZ", ENC_GB, ENC_HZ};
const Conversion GB_TO_BIG5 = {"GB to BIG5", ENC_GB, ENC_BIG5};
const Conversion BIG5_TO_HZ = {"BIG5 to HZ", ENC_BIG5, ENC_HZ};
const Conversion BIG5_TO_GB = {"BIG5 to GB", ENC_BIG5, ENC_GB};
const Conversion DRIVER_CALLS[] = {HZ_TO_GB, GB_TO_HZ, HZ_TO_BIG5, GB_TO_BIG5, BIG5_TO_HZ, BIG5_TO_GB};

std::string run_converter(BlockWidth width, const std::string& input_bytes, const Conversion& conversion,
                          const SpanPlan& plan = {}) {
  return convert_in_spans_at(width, input_bytes, converter_start(conversion.source, conversion.target), plan);
}

std::string joined(const std::vector<std::string>& writes) {
  std::string all;
  for (const std::string& w : writes) all += w;
  return all;
}

void put_code(std::string& out, unsigned code) {
  out += static_cast<char>((code >> 8) & 0xFF);
  out += static_cast<char>(code & 0xFF);
}

// ---- The writes against a byte-at-a-time model of the tables ----

void check_against_tables(BlockWidth width, const std::string& input_bytes, const Conversion& c) {
  std::string expected = joined(model_convert(input_bytes, {c.source, c.target}));
  std::string name = c.name;
  std::string whole = run_converter(width, input_bytes, c);
  fuzz_check(whole == expected, (name + ": the bytes are what the tables give").c_str(), whole, expected);
  SpanPlan cut{{1 + input_bytes.size() % 37, 1 + input_bytes.size() % 1029}, CONVERT_MIN_ROOM};
  std::string in_spans = run_converter(width, input_bytes, c, cut);
  fuzz_check(in_spans == expected, (name + ": the same bytes in spans, with the least room").c_str(), in_spans,
             expected);
}

// ---- Valid GB2312 text and its round trips ----

// Printable ASCII, LF, and pairs of GB2312's box (leads 0xA1-0xF7, trails
// 0xA1-0xFE); a fuzz byte from 0x80 up starts a pair with the byte after
// it. A "{" after a "~" is left out: "~{" would open an HZ passage of the
// text's own. Pairs beyond the box are GB18030's, which HZ output
// exchanges for GB2312 ones.
std::string gb_text_from(const uint8_t* data, size_t size) {
  std::string text;
  for (size_t i = 0; i < size; ++i) {
    uint8_t b = data[i];
    if (b >= 0x80) {
      if (i + 1 == size) break;
      text += static_cast<char>(0xA1 + (b - 0x80) % 87);
      text += static_cast<char>(0xA1 + data[++i] % 94);
    } else if (b == '\n' || (b >= 0x20 && b <= 0x7E)) {
      if (b == '{' && !text.empty() && text.back() == '~') continue;
      text += static_cast<char>(b);
    }
  }
  return text;
}

// The text with every character x replaced by big5_to_gb(gb_to_big5(x)).
std::string through_big5_and_back(const std::string& gb_text) {
  std::string text;
  for (size_t i = 0; i < gb_text.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(gb_text[i]);
    if (b < 0x80) {
      text += static_cast<char>(b);
      continue;
    }
    DbcsCode x = static_cast<DbcsCode>(b << 8 | static_cast<unsigned char>(gb_text[++i]));
    put_code(text, big5_to_gb(gb_to_big5(x)));
  }
  return text;
}

void check_valid_hz(const std::string& hz, const char* what) {
  size_t fault = model_hz_fault(hz);
  if (fault != std::string::npos)
    fuzz_check(false, what, hz.substr(fault), "valid HZ from there on");
}

void check_round_trips(BlockWidth width, const std::string& gb) {
  std::string hz = (run_converter(width, gb, GB_TO_HZ));
  check_valid_hz(hz, "GB -> HZ gives valid HZ");
  std::string gb_again = (run_converter(width, hz, HZ_TO_GB));
  fuzz_check(gb_again == gb, "GB -> HZ -> GB gives the text back", gb_again, gb);
  std::string hz_again = (run_converter(width, gb_again, GB_TO_HZ));
  fuzz_check(hz_again == hz, "HZ -> GB -> HZ gives the HZ back", hz_again, hz);

  std::string big5 = (run_converter(width, gb, GB_TO_BIG5));
  std::string gb_from_big5 = (run_converter(width, big5, BIG5_TO_GB));
  std::string want = through_big5_and_back(gb);
  fuzz_check(gb_from_big5 == want, "GB -> BIG5 -> GB keeps every character that the tables round-trip",
             gb_from_big5, want);

  std::string big5_from_hz = (run_converter(width, hz, HZ_TO_BIG5));
  fuzz_check(big5_from_hz == big5, "HZ -> BIG5 agrees with GB -> BIG5", big5_from_hz, big5);
  std::string hz_from_big5 = (run_converter(width, big5, BIG5_TO_HZ));
  std::string hz_of_back = (run_converter(width, gb_from_big5, GB_TO_HZ));
  fuzz_check(hz_from_big5 == hz_of_back, "BIG5 -> HZ agrees with BIG5 -> GB -> HZ", hz_from_big5,
             hz_of_back);
  check_valid_hz(hz_from_big5, "BIG5 -> HZ gives valid HZ");
  std::string gb_from_hz = (run_converter(width, hz_from_big5, HZ_TO_GB));
  fuzz_check(gb_from_hz == gb_from_big5, "the HZ of BIG5 text reads back as BIG5 -> GB", gb_from_hz,
             gb_from_big5);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  for (BlockWidth width : {BlockWidth::BLOCKS_16, BlockWidth::BLOCKS_32}) {
    if (!block_width_runs_here(width)) continue;
    for (const Conversion& conversion : DRIVER_CALLS) check_against_tables(width, bytes, conversion);
    check_round_trips(width, gb_text_from(data, size));
  }
  return 0;
}
