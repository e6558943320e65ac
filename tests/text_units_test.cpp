// The units the decoders give, written out compactly: what the character
// path's exchange and encoders are given, beyond the bytes they end in
// (tests/character_path_test.cpp holds those against the fast paths).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/text_decoder.h"
#include "engine/utf8_coder.h"
#include "tests/test_support.h"

namespace {

// C:U+4E2D/B0A1 a character (/ its source bytes, + its mark, ^ in a
// passage), U:81 undefined bytes, P:80 a plain byte, { and } a passage's
// ends, B:41 bytes of a passage.
// The tag, then the value in hexadecimal.
std::string tagged(const char* tag, uint32_t value, int digits) {
  // The longest result here is a four-character tag and eight hexadecimal digits for a 32-bit
  // value, so 32 bytes also hold the closing zero.
  char text[32];
  // The digits are a least width: zeros fill a short value, but a long one is never cut, so a code
  // point above FFFF shows five or six digits even where 4 is asked.
  std::snprintf(text, sizeof text, "%s%0*X", tag, digits, static_cast<unsigned>(value));
  return text;
}

std::string describe(const TextUnit& unit) {
  std::string text;
  // Two digits for each source byte, so the width shows the unit's length: B0A1 is two bytes,
  // 81308130 four.
  int digits = 2 * unit.length;
  switch (unit.kind) {
    case UnitKind::CHARACTER:
      text = tagged("C:U+", unit.code_point, 4);
      // A unit of length 1 shows its code point alone, as "C:U+0078" for x.
      if (unit.length > 1) text += tagged("/", unit.source, digits);
      if (unit.combining_mark) text += tagged("+", unit.combining_mark, 4);
      break;
    case UnitKind::UNDEFINED: text = tagged("U:", unit.source, digits); break;
    case UnitKind::PLAIN_BYTE: text = tagged("P:", unit.source, 2); break;
    case UnitKind::TARGET_CODE: text = tagged("T:", unit.source, 4); break;
    case UnitKind::PASSAGE_OPEN: text = "{"; break;
    case UnitKind::PASSAGE_CLOSE: text = "}"; break;
    case UnitKind::PASSAGE_BYTES: text = tagged("B:", unit.source, digits); break;
  }
  if (unit.in_passage) text += "^";
  return text;
}

enum class Source { GB_CONVERTER, GB_TO_HZ, BIG5_UTF8, HZ_UTF8, UTF8 };

std::string decode(Source source, const std::string& input) {
  TextDecoderOptions options;
  // The three options lines matter to the GB, Big5 and HZ decoders only; for Source::UTF8 the
  // state made from them is never read.
  options.four_byte_forms = source != Source::BIG5_UTF8;
  options.copy_passages = source == Source::GB_TO_HZ;
  if (source == Source::BIG5_UTF8 || source == Source::HZ_UTF8) options.pairing = Pairing::UTF8;
  TextDecoderState text = source == Source::BIG5_UTF8 ? big5_decoder_start(options)
                          : source == Source::HZ_UTF8 ? hz_decoder_start(options)
                                                      : gb_decoder_start(options);
  Utf8ReaderState utf8;
  std::string out;
  // The separator depends on the whole text so far, so units from different bytes join with one
  // space and a byte that gives no unit leaves no gap.
  auto add = [&](const UnitList& units) {
    for (size_t i = 0; i < units.count; ++i) {
      if (!out.empty()) out += ' ';
      out += describe(units.unit[i]);
    }
  };
  for (unsigned char byte : input) {
    // One byte may complete several units: in "81 30 x" the x ends the broken form, giving U:8130
    // and then its own C:U+0078. The list is new for each byte, so nothing is described twice.
    UnitList units;
    if (source == Source::UTF8)
      utf8_read_byte(utf8, byte, units);
    else
      text_decoder_read(text, byte, units);
    add(units);
  }
  // A lead still waiting for its trail comes out only here: "~{<" ends in U:3C^.
  UnitList units;
  if (source == Source::UTF8)
    utf8_read_end(utf8, units);
  else
    text_decoder_end(text, units);
  add(units);
  return out;
}

struct UnitCase {
  const char* description;
  Source source;
  std::string input;
  std::string units;
};

class DecoderUnits : public testing::TestWithParam<UnitCase> {};

TEST_P(DecoderUnits, Give) { EXPECT_EQ(decode(GetParam().source, GetParam().input), GetParam().units); }

// A hexadecimal escape takes in every hexadecimal digit after it, so a plain letter from a to f or
// a digit cannot directly follow one. An input also ends at its first zero byte, being made from a
// plain literal. In passages the source shows with its high bits set: "<!" is 3C21, shown as BCA1.
const UnitCase UNIT_CASES[] = {
    {"gb pair and form", Source::GB_CONVERTER, "\xB0\xA1\x81\x30\x81\x30", "C:U+554A/B0A1 C:U+0080/81308130"},
    {"gb lead pairs with any byte", Source::GB_CONVERTER, "\x81\n\x81~", "U:810A C:U+4E8A/817E"},
    {"gb lead and digit no form", Source::GB_CONVERTER, "\x81\x30x\xFF", "U:8130 C:U+0078 U:FF"},
    {"gb 0x80 plain", Source::GB_CONVERTER, "\x80", "P:80"},
    {"gb passage decoded", Source::GB_CONVERTER, "~{<!~~~\n~x~}", "C:U+808C/BCA1^ C:U+007E C:U+000A"},
    {"gb tildes outside", Source::GB_CONVERTER, "~~~\n~", "C:U+007E C:U+007E C:U+007E C:U+000A C:U+007E"},
    {"gb passage copied", Source::GB_TO_HZ, "~{<~!~}", "{ B:3C B:7E21 }"},
    {"gb passage cut lead", Source::GB_CONVERTER, "~{<", "U:3C^"},
    {"big5 hkscs mark", Source::BIG5_UTF8, "\x88\x62\xA4\x40", "C:U+00CA/8862+0304 C:U+4E00/A440"},
    {"big5 undefined low trail", Source::BIG5_UTF8, "\x81~{<!~}", "U:81 C:U+808C/BCA1^"},
    {"hz folds tildes", Source::HZ_UTF8, "~~~\nx", "C:U+007E C:U+0078"},
    {"hz lead digit lead at end", Source::HZ_UTF8, "\x81\x30\x81", "U:81 C:U+0030 U:81"},
    {"utf8 malformed parts", Source::UTF8, "\xE4\xB8x\xC0\xF0\x9F\x98", "U:E4B8 C:U+0078 U:C0 U:F09F98"},
    {"utf8 mark at start only", Source::UTF8, "\xEF\xBB\xBF\xEF\xBB\xBF", "C:U+FEFF"},
};

// GoogleTest needs a different name for each case, so two rows must not share a description.
std::string unit_case_name(const testing::TestParamInfo<UnitCase>& info) {
  return test_name_of(info.param.description);
}

INSTANTIATE_TEST_SUITE_P(All, DecoderUnits, testing::ValuesIn(UNIT_CASES), unit_case_name);

}  // namespace
