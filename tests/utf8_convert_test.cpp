// Tests of the UTF-8 coders over spans of delivered bytes: the cases' exact
// bytes, the byte-at-a-time model of tests/utf8_convert_model.cpp at every
// span boundary and with the least room, and Python's codecs on real
// Chinese text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "engine/code_tables.h"
#include "engine/convert.h"
#include "engine/utf8_convert.h"
#include "engine/utf8_tables.h"
#include "tests/test_support.h"
#include "tests/utf8_convert_model.h"
#include "util/line_ends.h"

using namespace std::string_literals;

namespace {

constexpr EncodingType HZ = ENC_HZ, GB = ENC_GB, B5 = ENC_BIG5;

std::string code_bytes(DbcsCode code) { return {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)}; }

std::string a_run(size_t count) { return std::string(count, 'a'); }

const std::string FFFD = "\xEF\xBF\xBD";
const std::string GB_BLANK = "\xA1\xA1";
const std::string B5_BLANK = "\xA1\x40";

// The input cut into spans of the sizes taken in turn, each handed over
// until the coder says INPUT_EMPTY, into a room of exactly `room` bytes (so
// that a sanitizer build catches a store past it). Every call must read or
// write something, or be done.
struct Plan {
  std::vector<size_t> spans{1 << 20};
  size_t room = 1 << 16;
};

template <typename State, typename Call>
std::string run_in_spans(State state, Call call, const std::string& input, const Plan& plan) {
  std::string out;
  std::vector<char> room(plan.room);
  size_t at = 0;
  for (size_t turn = 0;; ++turn) {
    size_t span = std::min(plan.spans[turn % plan.spans.size()], input.size() - at);
    bool last = at + span == input.size();
    size_t taken = 0;
    for (;;) {
      CoderProgress progress = call(state, input.data() + at + taken, span - taken, room.data(), room.size(), last);
      EXPECT_LE(progress.read, span - taken);
      EXPECT_LE(progress.written, room.size());
      out.append(room.data(), progress.written);
      taken += progress.read;
      if (progress.result == CoderResult::INPUT_EMPTY) {
        EXPECT_EQ(taken, span);
        break;
      }
      if (progress.read == 0 && progress.written == 0) {
        ADD_FAILURE() << "a call with room " << room.size() << " made no progress";
        return out;
      }
    }
    at += span;
    if (last) return out;
  }
}

// With crlf, the coder writes each LF as CR LF.
std::string to_utf8(const std::string& input, EncodingType source, const Plan& plan = {}, bool crlf = false) {
  Utf8DecodeState state = utf8_decode_start(source);
  state.write_crlf = crlf;
  return run_in_spans(state, decode_to_utf8, input, plan);
}

std::string from_utf8(const std::string& input, EncodingType target, const Plan& plan = {}, bool crlf = false) {
  Utf8EncodeState state = utf8_encode_start(target);
  state.write_crlf = crlf;
  return run_in_spans(state, encode_from_utf8, input, plan);
}

// ---- To UTF-8: the cases --------------------------------------------------

struct Case {
  std::string name;
  EncodingType encoding;  // the source to UTF-8, the target from it
  std::string input;
  std::string expected;
};

std::vector<Case> decode_cases() {
  return {
      {"GbAsciiAndCharacters", GB, "ab \xD6\xD0\xCE\xC4!\n"s, "ab 中文!\n"},
      {"GbTrailBelow0x80Defined", GB, "\xB0\x41\x81\x40"s, "癆丂"},
      {"GbGbkMiddleDotAndDash", GB, "\xA1\xA4\xA1\xAA"s, "·—"},
      {"GbBeyondGb2312", GB, "\xE9\x46\x86\xB4"s, "镕喆"},
      {"GbUndefinedAsciiTrailAlone", GB, "\xA1\x30x\xA1\x7F~{VP~}"s, FFFD + "0x" + FFFD + "\x7F中"},
      // GB18030 defines 0xA17E: the tilde is the pair's, and opens nothing.
      {"GbLeadAndTildeArePair", GB, "\xA1~{VP~}"s, "\uE504{VP~}"},
      {"GbUndefinedHighPairOneFffd", GB, "\xA1\xFFz\xFE\xFFz"s, FFFD + "z" + FFFD + "z"},
      // GB18030's two-byte codes beyond GBK: its euro sign, the
      // user-defined areas (private use).
      {"GbGb18030PairsBeyondGbk", GB, "\xA2\xE3\xAA\xA1\xFE\xA1"s, "€\uE000\uE468"},
      {"GbFourByteForms", GB, "\x81\x30\x81\x30\x84\x31\xA4\x39"s, "\u0080\uFFFF"},
      {"GbFourByteBeyondBasicPlane", GB, "\x90\x30\x81\x30\xE3\x32\x9A\x35"s, "\U00010000\U0010FFFF"},
      // 0x8431A530 is past the last of the plane's forms: two lead bytes
      // with their digits.
      {"GbFourByteUndefined", GB, "\x84\x31\xA5\x30"s, FFFD + "1" + FFFD + "0"},
      {"GbFourByteAmongPairs", GB, "\xD6\xD0\x81\x30\x84\x36\xD6\xD0\x82\x35\x87\x38\xCE\xC4"s, "中\u00A5中\u4DB5文"},
      {"GbFourByteFromSecondHalf", GB, "\xFE\x39\x81\x30\x81\x30"s, FFFD + "9\u0080"},
      {"GbLeadDigitThenAscii", GB, "\x81\x30z\x81\x39~{VP~}"s, FFFD + "0z" + FFFD + "9中"},
      {"GbLeadDigitLeadThenPair", GB, "\x81\x30\x81z\x81\x30\x81 "s, FFFD + "0\u4E83" + FFFD + "0" + FFFD + " "},
      {"GbLeadDigitAtEnd", GB, "a\x81\x39"s, "a"s + FFFD + "9"},
      {"GbLeadDigitLeadAtEnd", GB, "a\x81\x39\xFE"s, "a"s + FFFD + "9" + FFFD},
      {"GbFourByteAcrossZero", GB, "\x81\x30\0xyz\n\x81\x30\n"s, "\u0080\n"},
      {"GbStrayLeadBeforeLineEnd", GB, "\xD6\nb\n"s, FFFD + "\nb\n"},
      {"GbSingleBytes0x80And0xFF", GB, "a\x80" "b\xFF" "c"s, "a"s + FFFD + "b" + FFFD + "c"},
      {"GbLeadAtEnd", GB, "a\xD6"s, "a"s + FFFD},
      {"GbTildesCopied", GB, "a~~b~}c~x~\nd~"s, "a~~b~}c~x~\nd~"},
      {"GbTildePairThenBrace", GB, "~~{x"s, "~~{x"},
      {"GbTildeBeforeLead", GB, "~\xD6\xD0"s, "~中"},
      {"GbPassageDecoded", GB, "x~{VPND~}y\n"s, "x中文y\n"},
      // In a passage pairs stay GBK, which leaves the user-defined areas
      // undefined, and have no four-byte forms.
      {"GbPassageStaysGbk", GB, "\xAA\xA1~{*!\x01\x30\x01\x30~}"s,
       "\uE000"s + FFFD + model_utf8(gbk_pair_to_unicode(0x81, 0xB0)) + model_utf8(gbk_pair_to_unicode(0x81, 0xB0))},
      {"Big5Characters", B5, "\xA4\xA4\xA4\xE5\xA1\x41\n"s, "中文，\n"},
      {"Big5Cp950Codes", B5, "\xF9\xD6\xA3\xE1"s, "碁€"},
      {"Big5LeadWithoutCodes", B5, "\x81\x40\x81\xA1z"s, FFFD + "@" + FFFD + "z"},
      {"Big5HkscsCodes", B5, "\x96\xF5\x87\x40\x87\x45"s, "埗\u43F0\U00027267"},
      {"Big5HkscsTwoCharacters", B5, "\x88\x62\x88\x64\x88\xA3\x88\xA5"s, "\u00CA\u0304\u00CA\u030C\u00EA\u0304\u00EA\u030C"},
      {"Big5HasNoFourByteForms", B5, "\x81\x30\x81\x30"s, FFFD + "0" + FFFD + "0"},
      {"Big5PassageIsGb", B5, "\xA4\xA4~{VP~}~~\n"s, "中中~~\n"},
      {"HzPassage", HZ, "a~{VPND~}b\n"s, "a中文b\n"},
      {"HzTildePairAndContinuation", HZ, "a~~b~\nc~x\n"s, "a~bc~x\n"},
      {"HzEightBitOutside", HZ, "\xD6\xD0~{ND~}"s, "中文"},
      {"HzEightBitGb18030", HZ, "\xAA\xA1\x90\x30\x81\x30~{ND~}"s, "\uE000\U00010000文"},
      {"HzTildeLfInPassageKeepsLf", HZ, "~{VP~\nND~}"s, "中\n文"},
      {"HzPassageTildeOtherDropped", HZ, "~{VP~xND~~~}"s, "中文~"},
      {"HzTildeLeadInPassagePairs", HZ, "~{~\xD6VP~}"s, "中"},
      {"HzUndefinedPairInPassage", HZ, "~{*!VP~}"s, FFFD + "中"},
      {"HzPassageLfPairs", HZ, "~{VP\nab"s, "中" + model_utf8(gbk_pair_to_unicode(0x8A, 0xE1)) + FFFD},
      {"HzLeadAtEndInPassage", HZ, "~{V"s, FFFD},
      {"HzTildeAtEnd", HZ, "ab~"s, "ab~"},
      {"HzTildeAtEndInPassage", HZ, "~{VP~"s, "中~"},
      // Pieces and zero bytes.
      {"ZeroEndsPiece", GB, "a\0bc\nd\n"s, "ad\n"},
      {"ZeroBetweenLeadAndTrail", GB, "\xD6\0xyz\n\xD0\n"s, "中\n"},
      {"ZeroEndsFirstPiece", GB, a_run(1022) + "\0b\n"s, a_run(1022) + "b\n"},
      {"ZeroStartsSecondPiece", GB, a_run(1023) + "\0xy\nb"s, a_run(1023) + "b"},
      {"ZeroSkipsToPieceEnd", GB, "a\0"s + a_run(1021) + "bc\n", "abc\n"},
      {"PassageOpenSplitOverPieces", GB, a_run(1022) + "~{VP~}\n", a_run(1022) + "中\n"},
      {"PairSplitAcrossPieces", GB, a_run(1022) + "\xD6\xD0\n"s, a_run(1022) + "中\n"},
      {"HzContinuationEndsPiece", HZ, a_run(1022) + "~\nb\n", a_run(1022) + "b\n"},
      {"HzContinuedLineKeepsPieces", HZ, "a~\n"s + a_run(1021) + "\0xyzb\n"s, "a"s + a_run(1021) + "yzb\n"},
  };
}

std::vector<Case> encode_cases() {
  return {
      {"GbCharacters", GB, "ab 中文!\n", "ab \xD6\xD0\xCE\xC4!\n"s},
      {"GbMiddleDotsAndDashes", GB, "·・—―", "\xA1\xA4\xA1\xA4\xA1\xAA\xA1\xAA"s},
      {"ByteOrderMarkDropped", GB, "\xEF\xBB\xBF中", "\xD6\xD0"s},
      {"ByteOrderMarkOnlyAtStart", GB, "a\xEF\xBB\xBF", "a"s + code_bytes(unicode_to_gb(0xFEFF))},
      {"ByteOrderMarkCutMalformed", GB, "\xEF\xBB" "a", GB_BLANK + "a"},
      {"OverlongTwoByte", GB, "\xC0\x80\xC1\xBF", GB_BLANK + GB_BLANK + GB_BLANK + GB_BLANK},
      {"OverlongThreeByte", GB, "\xE0\x80\x80" "a", GB_BLANK + GB_BLANK + GB_BLANK + "a"},
      {"Surrogate", GB, "\xED\xA0\x80\xED\x9F\xBF", GB_BLANK + GB_BLANK + GB_BLANK + code_bytes(unicode_to_gb(0xD7FF))},
      {"PastLastCodePoint", GB, "\xF4\x90\x80\x80\xF5", GB_BLANK + GB_BLANK + GB_BLANK + GB_BLANK + GB_BLANK},
      {"BeyondBasicPlaneIsBlank", GB, "\xF0\x9F\x98\x80z", GB_BLANK + "z"},
      {"CutSequenceThenAscii", GB, "\xE4\xB8z\xF0\x9F\x98\n", GB_BLANK + "z" + GB_BLANK + "\n"},
      {"CutSequenceAtEnd", GB, "a\xE4\xB8", "a"s + GB_BLANK},
      {"LoneContinuations", GB, "\x80\xBF", GB_BLANK + GB_BLANK},
      // Among runs of three-byte characters, first and second of a pair.
      {"SurrogateAmidCharacters", GB, "中\xED\xA0\x80中文中文",
       "\xD6\xD0"s + GB_BLANK + GB_BLANK + GB_BLANK + "\xD6\xD0\xCE\xC4\xD6\xD0\xCE\xC4"s},
      {"OverlongBeforeCharacters", GB, "a\xE0\x9F\xBF中文中文",
       "a"s + GB_BLANK + GB_BLANK + GB_BLANK + "\xD6\xD0\xCE\xC4\xD6\xD0\xCE\xC4"s},
      {"EdgesOfThreeByteForms", B5, "a\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF中文",
       "a"s + code_bytes(unicode_to_big5(0x800)) + code_bytes(unicode_to_big5(0xD7FF)) + code_bytes(unicode_to_big5(0xE000)) +
           code_bytes(unicode_to_big5(0xFFFF)) + "\xA4\xA4\xA4\xE5"s},
      {"CutByNewStart", GB, "\xE4\xE4\xB8\xAD", GB_BLANK + "\xD6\xD0"s},
      {"Big5Characters", B5, "中文，／＼十卅碁€", "\xA4\xA4\xA4\xE5\xA1\x41\xA2\x41\xA2\x42\xA4\x51\xA4\xCA\xF9\xD6\xA3\xE1"s},
      {"Big5Malformed", B5, "\xFFz\xE4", B5_BLANK + "z" + B5_BLANK},
      {"HzRunsAndTildes", HZ, "中~文\n", "~{VP~}~~~{ND~}\n"},
      {"HzTildeBraceIsText", HZ, "~{a~}", "~~{a~~}"},
      {"HzRunClosedAtEnd", HZ, "a中", "a~{VP~}"},
      {"HzBlankInRun", HZ, "中\xFF", "~{VP!!~}"},
      {"HzCutAtEndInRun", HZ, "中\xE4", "~{VP!!~}"},
      {"HzCutThenTilde", HZ, "\xE4~", "~{!!~}~~"},
      {"ZeroEndsPiece", GB, "中\0xx\n文"s, "\xD6\xD0\xCE\xC4"s},
      {"ZeroInsideSequence", GB, "\xE4\xB8\0zz\n\xAD"s, "\xD6\xD0"s},
      {"ZeroEndsFirstPiece", GB, a_run(1022) + "\0b\n"s, a_run(1022) + "b\n"},
      {"ZeroBeforeByteOrderMark", GB, "\0\n\xEF\xBB\xBF"s, code_bytes(unicode_to_gb(0xFEFF))},
      {"SequenceSplitAcrossPieces", GB, a_run(1022) + "中\n", a_run(1022) + "\xD6\xD0\n"s},
      {"HzRunKeptAcrossZero", HZ, "中\0x\n文"s, "~{VPND~}"},
  };
}

// A case as its name, in the messages of failed tests.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Utf8Decode : public testing::TestWithParam<Case> {};
class Utf8Encode : public testing::TestWithParam<Case> {};

TEST_P(Utf8Decode, Bytes) {
  const Case& c = GetParam();
  EXPECT_EQ(hex_bytes(to_utf8(c.input, c.encoding)), hex_bytes(c.expected));
  EXPECT_EQ(hex_bytes(model_to_utf8(c.input, c.encoding)), hex_bytes(c.expected));
}

TEST_P(Utf8Encode, Bytes) {
  const Case& c = GetParam();
  EXPECT_EQ(hex_bytes(from_utf8(c.input, c.encoding)), hex_bytes(c.expected));
  EXPECT_EQ(hex_bytes(model_from_utf8(c.input, c.encoding)), hex_bytes(c.expected));
}

std::string case_name(const testing::TestParamInfo<Case>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(, Utf8Decode, testing::ValuesIn(decode_cases()), case_name);
INSTANTIATE_TEST_SUITE_P(, Utf8Encode, testing::ValuesIn(encode_cases()), case_name);

// Every LF the coders write, wherever it comes from, goes out as CR LF with
// write_crlf; nothing else changes (a CR of the input stays as it is, as
// expand_line_ends leaves it).
struct CrlfCase {
  std::string name;
  EncodingType encoding;
  bool decode;
  std::string input;
  std::string expected;
};

std::vector<CrlfCase> crlf_cases() {
  return {
      {"ToUtf8AsciiLines", GB, true, "a\nb\n\n", "a\r\nb\r\n\r\n"},
      {"ToUtf8CrKept", GB, true, "a\r\nb\r", "a\r\r\nb\r"},
      {"ToUtf8StrayLeadBeforeLineEnd", GB, true, "\xD6\nb"s, FFFD + "\r\nb"},
      {"ToUtf8GbTildeLineEndCopied", GB, true, "~\n~", "~\r\n~"},
      {"ToUtf8HzContinuationDropped", HZ, true, "a~\nb\n", "ab\r\n"},
      {"ToUtf8HzTildeLfInPassage", HZ, true, "~{VP~\nND~}\n", "中\r\n文\r\n"},
      {"ToUtf8LineEndsAroundLongRuns", GB, true, a_run(40) + "\n" + a_run(70) + "\n\xD6\xD0\n"s,
       a_run(40) + "\r\n" + a_run(70) + "\r\n中\r\n"},
      {"FromUtf8AsciiLines", GB, false, "中\n\na\n", "\xD6\xD0\r\n\r\na\r\n"s},
      {"FromUtf8CutSequenceBeforeLf", B5, false, "\xE4\xB8\n", B5_BLANK + "\r\n"},
      {"FromUtf8HzRunClosedBeforeLf", HZ, false, "中\n~\n", "~{VP~}\r\n~~\r\n"},
      {"FromUtf8LineEndsAroundRuns", HZ, false, a_run(40) + "\n~" + a_run(70) + "\n中\n",
       a_run(40) + "\r\n~~" + a_run(70) + "\r\n~{VP~}\r\n"},
  };
}

class Utf8Crlf : public testing::TestWithParam<CrlfCase> {};

TEST_P(Utf8Crlf, Bytes) {
  const CrlfCase& c = GetParam();
  std::string written = c.decode ? to_utf8(c.input, c.encoding, {}, true) : from_utf8(c.input, c.encoding, {}, true);
  std::string model = c.decode ? model_to_utf8(c.input, c.encoding, true) : model_from_utf8(c.input, c.encoding, true);
  EXPECT_EQ(hex_bytes(written), hex_bytes(c.expected));
  EXPECT_EQ(hex_bytes(model), hex_bytes(c.expected));
}

std::string crlf_case_name(const testing::TestParamInfo<CrlfCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(, Utf8Crlf, testing::ValuesIn(crlf_cases()), crlf_case_name);

// Less room than the least makes a call read and write nothing, even where
// what comes next (a zero byte) would need no room.
TEST(Utf8Convert, LessThanTheLeastRoomDoesNothing) {
  const std::string input = "\0a\nb"s;
  std::vector<char> room(64);
  for (bool crlf : {false, true}) {
    for (EncodingType encoding : {GB, B5, HZ}) {
      Utf8DecodeState decoder = utf8_decode_start(encoding);
      decoder.write_crlf = crlf;
      CoderProgress progress =
          decode_to_utf8(decoder, input.data(), input.size(), room.data(), UTF8_DECODE_MIN_ROOM - 1, true);
      EXPECT_EQ(progress.result, CoderResult::OUTPUT_FULL);
      EXPECT_EQ(progress.read, 0u);
      EXPECT_EQ(progress.written, 0u);
      Utf8EncodeState encoder = utf8_encode_start(encoding);
      encoder.write_crlf = crlf;
      progress = encode_from_utf8(encoder, input.data(), input.size(), room.data(), UTF8_ENCODE_MIN_ROOM - 1, true);
      EXPECT_EQ(progress.result, CoderResult::OUTPUT_FULL);
      EXPECT_EQ(progress.read, 0u);
      EXPECT_EQ(progress.written, 0u);
    }
  }
}

// ---- The coders against the model, however the input is cut -------------

// Random input from pieces that matter to the readers: tildes and braces,
// line ends, zero bytes, single high bytes, GB and BIG5 pairs, UTF-8
// sequences whole, cut, overlong and out of range, and long lines.
std::string random_input(std::mt19937& random, size_t tokens) {
  static const char* const TOKENS[] = {
      "~", "{", "}", "~{", "~}", "\n", "\0", "a", "bc", "\x80", "\xFF", "\xD6\xD0", "\xA4\xA4", "\xB0\x41",
      "\xA1\x30", "\x81\x40", "VP", "\xE4\xB8\xAD", "\xE4\xB8", "\xC2\xB7", "\xF0\x9F\x98\x80", "\xED\xA0\x80",
      "\xE0\x80", "\xF4\x90", "\xEF\xBB\xBF", "\xBF", "\xE2\x80\x94", "~\n", "~~"};
  std::uniform_int_distribution<size_t> pick(0, std::size(TOKENS) - 1);
  std::uniform_int_distribution<int> byte(0, 255);
  std::string text;
  for (size_t i = 0; i < tokens; ++i) {
    size_t t = pick(random);
    if (random() % 16 == 0) text += static_cast<char>(byte(random));
    else if (random() % 64 == 0) text += a_run(random() % 1100);
    else if (t == 6) text += '\0';
    else text += TOKENS[t];
  }
  return text;
}

// Random input from the GB18030 and Big5-HKSCS forms and their parts,
// among some of the pieces above.
std::string random_form_input(std::mt19937& random, size_t tokens) {
  static const char* const TOKENS[] = {
      "\x81\x30\x81\x30", "\x90\x30\x81\x30", "\xE3\x32\x9A\x35", "\x84\x31\xA5\x30", "\x81\x30", "\x81", "0",
      "\x81\x30\x81", "\xA2\xE3", "\xFE\xA1", "\x81\x80", "\x96\xF5", "\x87\x45", "\x88\x62", "\x88\xA5",
      "~", "~{", "~}", "\n", "\0", "a", "\xD6\xD0", "\xA4\xA4", "VP"};
  std::uniform_int_distribution<size_t> pick(0, std::size(TOKENS) - 1);
  std::string text;
  for (size_t i = 0; i < tokens; ++i) {
    size_t t = pick(random);
    if (t == 19) text += '\0';
    else text += TOKENS[t];
  }
  return text;
}

std::vector<std::string> model_inputs() {
  std::vector<std::string> inputs;
  for (const Case& c : decode_cases()) inputs.push_back(c.input);
  for (const Case& c : encode_cases()) inputs.push_back(c.input);
  std::mt19937 random(1843);
  for (int i = 0; i < 60; ++i) inputs.push_back(random_input(random, 1 + random() % 80));
  std::mt19937 forms(18030);
  for (int i = 0; i < 40; ++i) inputs.push_back(random_form_input(forms, 1 + forms() % 60));
  return inputs;
}

void check_every_cut(const std::string& input, EncodingType encoding, bool decode, bool crlf) {
  std::string expected = decode ? model_to_utf8(input, encoding, crlf) : model_from_utf8(input, encoding, crlf);
  auto run = [&](const Plan& plan) {
    return decode ? to_utf8(input, encoding, plan, crlf) : from_utf8(input, encoding, plan, crlf);
  };
  size_t least = decode ? UTF8_DECODE_MIN_ROOM : UTF8_ENCODE_MIN_ROOM;
  ASSERT_EQ(hex_bytes(run({})), hex_bytes(expected)) << "input " << hex_bytes(input);
  // One cut at every place, with the least room and a little more.
  if (input.size() < 300) {
    for (size_t cut = 0; cut <= input.size(); ++cut)
      for (size_t room : {least, least + 1, least + 7}) {
        Plan plan{{cut == 0 ? input.size() + 1 : cut, input.size() + 1}, room};
        ASSERT_EQ(hex_bytes(run(plan)), hex_bytes(expected)) << "input " << hex_bytes(input) << " cut at " << cut << " room " << room;
      }
  }
  for (size_t room = least; room < least + 48; ++room) {
    Plan plan{{1 + room % 5, 17, 3, 1024}, room};
    ASSERT_EQ(hex_bytes(run(plan)), hex_bytes(expected)) << "input " << hex_bytes(input) << " room " << room;
  }
  ASSERT_EQ(hex_bytes(run({{1}, least})), hex_bytes(expected)) << "byte by byte, input " << hex_bytes(input);
}

// Each test runs with LF written as it is and with write_crlf.
class Utf8Model : public testing::TestWithParam<bool> {};

TEST_P(Utf8Model, DecodersAgreeAtEverySpan) {
  for (const std::string& input : model_inputs())
    for (EncodingType source : {GB, B5, HZ}) check_every_cut(input, source, true, GetParam());
}

TEST_P(Utf8Model, EncodersAgreeAtEverySpan) {
  for (const std::string& input : model_inputs())
    for (EncodingType target : {GB, B5, HZ}) check_every_cut(input, target, false, GetParam());
}

// Long inputs through random spans and rooms: the fast loops meet every
// kind of byte at every place of a block.
TEST_P(Utf8Model, LongInputsInRandomSpans) {
  const bool crlf = GetParam();
  std::mt19937 random(2024);
  for (int round = 0; round < 40; ++round) {
    std::string input = random_input(random, 2000);
    for (EncodingType encoding : {GB, B5, HZ}) {
      std::vector<size_t> spans;
      for (int i = 0; i < 8; ++i) spans.push_back(1 + random() % 300);
      Plan plan{spans, UTF8_ENCODE_MIN_ROOM + random() % 100};
      ASSERT_EQ(hex_bytes(to_utf8(input, encoding, plan, crlf)), hex_bytes(model_to_utf8(input, encoding, crlf)))
          << round;
      ASSERT_EQ(hex_bytes(from_utf8(input, encoding, plan, crlf)), hex_bytes(model_from_utf8(input, encoding, crlf)))
          << round;
    }
  }
}

// The decoder's block loops take a block's ASCII run and the pairs after
// it from one mask: each fragment, after every length of ASCII up to past
// two 32-byte blocks, with ASCII after it so that the loops run on, is read
// as the model reads it.
TEST_P(Utf8Model, DecoderWhereverABlockStarts) {
  const bool crlf = GetParam();
  const std::vector<std::string> fragments = {
      "\xD6\xD0\xCE\xC4\xB0\xA1\n"s + std::string(40, '\xB0') + "\n",  // pairs across block ends
      "\xD6\xD0\x80\xD6\xD0\xFF\xCE\xC4\xFE"s,                           // single bytes in a run
      "\xD6\xD0\xA1\x30\xCE\xC4\xA1\xFF\xD6\n"s,                       // undefined pairs in a run
      "\xA4\x7E\xA4\xA4~~\xA4\x7E~\n\xA4"s,                             // a tilde as a second byte
      "\xD6\xD0\xD6\0xy\n\xCE\xC4~\0z\n"s,                              // zero bytes in a pair, after a tilde
      "a\nb\n\nc\n~\nd~x\n\n\n"s,                                        // LFs close together
      "~{VPND~}a~{VP~\n~}~{V~P~~ND~x~}"s,                                    // passages, tildes in them
      "~{VPNDVPNDVPNDVPNDVPNDVPNDVPNDVPNDVPND\0ab\nVP~}"s,                 // zero bytes in a passage,
      "~{VPNDVPNDVPNDVPNDVPNDVPNDVPNDVPNDVPN\0ab\nVP~}"s,                  //   as a first or second byte
      "\xD6\xD0\x81\x30\x81\x30\xD6\xD0\x81\x30\x81\n\x90\x30\x81\x30\xB0"s,  // four-byte forms in a run
      "\xA4\xA4\x88\x62\xA4\xA4\x96\xF5\x87\x45\xA4\xA4\x88\xA5"s,          // Big5-HKSCS in a run
  };
  for (const std::string& fragment : fragments)
    for (size_t ascii = 0; ascii <= 70; ++ascii) {
      std::string input = a_run(ascii) + fragment + a_run(80) + "\n" + fragment + a_run(90);
      for (EncodingType source : {GB, B5, HZ})
        ASSERT_EQ(hex_bytes(to_utf8(input, source, {}, crlf)), hex_bytes(model_to_utf8(input, source, crlf)))
            << "source " << source << " after " << ascii << " bytes of ASCII: " << hex_bytes(fragment);
    }
}

// Where coder and model differ: the place and the bytes around it (long
// texts make long messages otherwise).
std::string difference(const std::string& got, const std::string& expected) {
  if (got == expected) return "";
  size_t at = std::mismatch(got.begin(), got.begin() + std::min(got.size(), expected.size()), expected.begin()).first -
              got.begin();
  size_t from = at < 16 ? 0 : at - 16;
  return "differ at " + std::to_string(at) + ": " + hex_bytes(got.substr(from, 40)) + " for " +
         hex_bytes(expected.substr(from, 40));
}

// A long text through the decoder at every span boundary at once (a byte
// at a time, with the least room) and in spans of a few sizes.
void check_long_text(const std::string& text, EncodingType source, bool crlf) {
  std::string expected = model_to_utf8(text, source, crlf);
  const Plan plans[] = {{},
                        {{1}, UTF8_DECODE_MIN_ROOM},
                        {{2, 3, 5, 7, 11, 13, 4000}, UTF8_DECODE_MIN_ROOM + 1},
                        {{3, 1, 2, 1, 1}, UTF8_DECODE_MIN_ROOM + 6},
                        {{1 << 20}, 100}};
  for (const Plan& plan : plans)
    ASSERT_EQ(difference(to_utf8(text, source, plan, crlf), expected), "")
        << "spans from " << plan.spans[0] << ", room " << plan.room;
}

std::string two_bytes(unsigned lead, unsigned trail) { return {static_cast<char>(lead), static_cast<char>(trail)}; }

// Every GB18030 two-byte code, a line to each lead byte.
std::string every_gb18030_pair() {
  std::string text;
  for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
    for (unsigned trail = 0x40; trail <= 0xFE; ++trail)
      if (trail != 0x7F) text += two_bytes(lead, trail);
    text += '\n';
  }
  return text;
}

// The four-byte forms from the one at `first` to the one at `last`, every
// `step`-th, counted in their order (0 is 0x81308130), a line now and then.
std::string gb18030_fours(uint32_t first, uint32_t last, uint32_t step) {
  std::string text;
  for (uint32_t index = first; index <= last; index += step) {
    uint32_t rest = index;
    char b4 = static_cast<char>(0x30 + rest % 10);
    rest /= 10;
    char b3 = static_cast<char>(0x81 + rest % 126);
    rest /= 126;
    char b2 = static_cast<char>(0x30 + rest % 10);
    char b1 = static_cast<char>(0x81 + rest / 10);
    text += {b1, b2, b3, b4};
    if (index % 64 == 0) text += '\n';
  }
  return text;
}

constexpr uint32_t FOUR_BYTE_LAST_OF_PLANE = 39419;  // 0x8431A439, U+FFFF
constexpr uint32_t FOUR_BYTE_FIRST_BEYOND = 189000;  // 0x90308130, U+10000
constexpr uint32_t FOUR_BYTE_LAST = 1237575;         // 0xE3329A35, U+10FFFF

// Every pair that big5, cp950 or Big5-HKSCS defines.
std::string every_big5_pair() {
  std::string text;
  for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
    for (unsigned trail = 0x40; trail <= 0xFE; ++trail)
      if (big5_pair_to_unicode(static_cast<uint8_t>(lead), static_cast<uint8_t>(trail)) != 0)
        text += two_bytes(lead, trail);
    text += '\n';
  }
  return text;
}

TEST_P(Utf8Model, EveryGb18030PairAtEverySpan) {
  std::string text = every_gb18030_pair();
  // Each a character of its own.
  EXPECT_EQ(model_to_utf8(text, GB).find(FFFD), std::string::npos);
  check_long_text(text, GB, GetParam());
  check_long_text(text, HZ, GetParam());
}

TEST_P(Utf8Model, EveryFourByteFormAtEverySpan) {
  std::string plane = gb18030_fours(0, FOUR_BYTE_LAST_OF_PLANE, 1);
  check_long_text(plane, GB, GetParam());
  // A sample beyond, with the edges, and the forms between that GB18030
  // leaves undefined.
  std::string beyond = gb18030_fours(FOUR_BYTE_FIRST_BEYOND, FOUR_BYTE_LAST, 61) +
                       gb18030_fours(FOUR_BYTE_LAST, FOUR_BYTE_LAST, 1) +
                       gb18030_fours(FOUR_BYTE_LAST_OF_PLANE + 1, FOUR_BYTE_FIRST_BEYOND, 97) +
                       gb18030_fours(FOUR_BYTE_LAST + 1, FOUR_BYTE_LAST + 3000, 7);
  check_long_text(beyond, GB, GetParam());
  check_long_text(beyond, HZ, GetParam());
}

TEST_P(Utf8Model, EveryBig5PairAtEverySpan) {
  std::string text = every_big5_pair();
  EXPECT_EQ(model_to_utf8(text, B5).find(FFFD), std::string::npos);
  check_long_text(text, B5, GetParam());
}

// Each form cut after each of its bytes by a byte that the reading must
// let through, hold or end with: ASCII, a lead byte, a pair, a zero byte
// (the bytes it passes over, to the LF, with it), a tilde, a passage, an
// LF, 0x80, the end.
TEST_P(Utf8Model, FormsBrokenAtEachByte) {
  struct Form {
    EncodingType source;
    std::string bytes;
  };
  const std::vector<Form> forms = {
      {GB, "\xB0\xA1"},         {GB, "\x81\x80"},         {GB, "\x81\x30\x81\x30"}, {GB, "\x84\x31\xA4\x39"},
      {GB, "\x90\x30\x81\x30"}, {GB, "\xE3\x32\x9A\x35"}, {HZ, "\x90\x30\x81\x30"}, {B5, "\xA4\xA4"},
      {B5, "\x96\xF5"},         {B5, "\x87\x45"},         {B5, "\x88\x62"}};
  const std::vector<std::string> breakers = {"a", "\x81", "\xB0\xA1", "\0xy\n"s, "~", "~{", "\n", "\x80", "5"};
  for (const Form& form : forms)
    for (size_t cut = 1; cut < form.bytes.size(); ++cut) {
      std::string head = form.bytes.substr(0, cut), tail = form.bytes.substr(cut);
      check_every_cut("x" + head, form.source, true, GetParam());
      for (const std::string& breaker : breakers)
        check_every_cut(head + breaker + tail + form.bytes + "z" + head, form.source, true, GetParam());
    }
}

// The fast loop reads a four-byte form of the plane in place, within a run
// of pairs: each form (of two and of three bytes of UTF-8, the plane's
// ends, one just past it, one beyond it, a lead byte and a digit before a
// pair) at each place of two blocks, back to back with itself and with
// pairs, in a run of forms across the blocks' edges, and (GB) with a
// span's end at each byte.
TEST_P(Utf8Model, FourByteFormsAtEveryPlace) {
  const bool crlf = GetParam();
  const std::vector<std::string> forms = {
      "\x81\x30\x81\x30"s,  // U+0080, the plane's first
      "\x81\x30\x84\x36"s,  // U+00A5
      "\x81\x31\xB3\x32"s,  // U+0800
      "\x82\x35\x87\x38"s,  // U+4DB5
      "\x84\x31\xA4\x39"s,  // U+FFFF, the plane's last
      "\x84\x31\xA5\x30"s,  // undefined
      "\x90\x30\x81\x30"s,  // U+10000
      "\x81\x30\xD6\xD0"s,  // no form: a lead byte and a digit, then a pair
  };
  for (const std::string& form : forms) {
    std::string run_of_forms;
    for (int i = 0; i < 20; ++i) run_of_forms += form;
    const std::string body = run_of_forms + "\n" + form + form + "\xD6\xD0" + form + "b" + form + "\xD6\xD0\xCE\xC4" +
                             a_run(70) + form;
    for (size_t ascii = 0; ascii <= 70; ++ascii) {
      const std::string input = a_run(ascii) + body;
      for (EncodingType source : {GB, HZ, B5}) {
        const std::string expected = model_to_utf8(input, source, crlf);
        ASSERT_EQ(hex_bytes(to_utf8(input, source, {}, crlf)), hex_bytes(expected))
            << "source " << source << " after " << ascii << " bytes of ASCII: " << hex_bytes(form);
        if (source != GB) continue;
        for (size_t cut = ascii + 1; cut < input.size(); ++cut) {
          Plan plan{{cut, input.size()}, 1024};
          ASSERT_EQ(hex_bytes(to_utf8(input, source, plan, crlf)), hex_bytes(expected))
              << "source " << source << " after " << ascii << " bytes of ASCII, cut at " << cut << ": "
              << hex_bytes(form);
        }
      }
    }
  }
}

std::string line_end_name(const testing::TestParamInfo<bool>& info) { return info.param ? "CrLf" : "Lf"; }

INSTANTIATE_TEST_SUITE_P(, Utf8Model, testing::Values(false, true), line_end_name);

// With the room its bound gives, one call takes all the rest of an input
// from the state that any start of it leaves, and applies the end: on the
// inputs that write the most for each byte read or held.
TEST(Utf8Convert, OutputBoundTakesAllInOneCall) {
  std::vector<std::string> inputs = {
      std::string(100, '\x80'),  // U+FFFD each
      "\x81\x30\x81\n\x81\x30\x81\x80\x81\x30\x81~\x81\x30\x81\x30\x81\x30\x81"s,
      "~\x80~\n\xFF~\xFF\n\xE4\xB8\n\xE4\xB8~\xF0\x9F\x98~\xFF\xFF~{\xFF~}"s,
      "\xEF\xBB\xBF\xE4\xB8\xAD\n\x88\x62\x90\x30\x81\x30\xE3\x32\x9A"s,
  };
  std::mt19937 random(5);
  for (int i = 0; i < 6; ++i) inputs.push_back(random_input(random, 60) + random_form_input(random, 60));
  std::vector<char> room(1 << 16);
  for (const std::string& input : inputs)
    for (bool crlf : {false, true})
      for (EncodingType encoding : {GB, B5, HZ})
        for (size_t cut = 0; cut <= input.size(); ++cut) {
          std::string rest = input.substr(cut);
          Utf8DecodeState decoder = utf8_decode_start(encoding);
          decoder.write_crlf = crlf;
          CoderProgress start = decode_to_utf8(decoder, input.data(), cut, room.data(), room.size(), false);
          ASSERT_EQ(start.read, cut);
          std::string out(room.data(), start.written);
          std::vector<char> bound(utf8_decode_output_bound(decoder, rest.size()));
          CoderProgress progress = decode_to_utf8(decoder, rest.data(), rest.size(), bound.data(), bound.size(), true);
          ASSERT_EQ(progress.result, CoderResult::INPUT_EMPTY) << hex_bytes(input) << " cut at " << cut;
          ASSERT_EQ(progress.read, rest.size());
          EXPECT_EQ(out + std::string(bound.data(), progress.written), model_to_utf8(input, encoding, crlf));

          Utf8EncodeState encoder = utf8_encode_start(encoding);
          encoder.write_crlf = crlf;
          start = encode_from_utf8(encoder, input.data(), cut, room.data(), room.size(), false);
          ASSERT_EQ(start.read, cut);
          out.assign(room.data(), start.written);
          bound.resize(utf8_encode_output_bound(encoder, rest.size()));
          progress = encode_from_utf8(encoder, rest.data(), rest.size(), bound.data(), bound.size(), true);
          ASSERT_EQ(progress.result, CoderResult::INPUT_EMPTY) << hex_bytes(input) << " cut at " << cut;
          ASSERT_EQ(progress.read, rest.size());
          EXPECT_EQ(out + std::string(bound.data(), progress.written), model_from_utf8(input, encoding, crlf));
        }
  EXPECT_EQ(utf8_decode_output_bound(utf8_decode_start(GB), 0), UTF8_DECODE_MIN_ROOM);
  EXPECT_EQ(utf8_encode_output_bound(utf8_encode_start(GB), 0), UTF8_ENCODE_MIN_ROOM);
  EXPECT_EQ(utf8_decode_output_bound(utf8_decode_start(GB), SIZE_MAX / 2), SIZE_MAX);
  EXPECT_EQ(utf8_encode_output_bound(utf8_encode_start(GB), SIZE_MAX / 2), SIZE_MAX);
}

// With write_crlf the coders write what expand_line_ends makes of their
// output without it: on real text (whole and in small spans with the least
// room) and on random text.
std::string with_line_ends_expanded(const std::string& bytes) {
  std::vector<char> room(2 * bytes.size() + 1);
  char* end = expand_line_ends(bytes.data(), bytes.data() + bytes.size(), room.data());
  return std::string(room.data(), end);
}

TEST(Utf8ConvertCrlf, LineEndExpansionOfOutput) {
  struct Text {
    std::string path;
    EncodingType encoding;
  };
  const std::vector<Text> real = {{"tests/data/poems.gb", GB}, {"tests/data/poems.b5", B5},
                                  {"tests/data/poems.utf8", GB}, {"tests/data/poems.utf8", B5},
                                  {"tests/data/poems.utf8", HZ}, {"examples/letter.gb", GB},
                                  {"examples/notice.b5", B5}, {"examples/news.hz", HZ}};
  std::vector<std::pair<std::string, EncodingType>> inputs;
  for (const Text& text : real) {
    std::string bytes = read_file(std::string(HANSWAP_SOURCE_DIR) + "/" + text.path);
    ASSERT_FALSE(bytes.empty()) << text.path;
    // As a text stream delivers it: the examples' CR LF made LF.
    for (size_t at; (at = bytes.find("\r\n")) != std::string::npos;) bytes.erase(at, 1);
    // Many lines of it, so that the block loops see every line end.
    std::string lines;
    for (int i = 0; i < 8; ++i) lines += bytes;
    inputs.emplace_back(lines, text.encoding);
  }
  std::mt19937 random(1995);
  for (int i = 0; i < 10; ++i)
    for (EncodingType encoding : {GB, B5, HZ}) inputs.emplace_back(random_input(random, 1500), encoding);
  const Plan small{{1, 7, 100, 33}, UTF8_ENCODE_MIN_ROOM};
  for (const auto& [input, encoding] : inputs) {
    std::string decoded = with_line_ends_expanded(to_utf8(input, encoding));
    EXPECT_EQ(to_utf8(input, encoding, {}, true), decoded) << hex_bytes(input.substr(0, 64));
    EXPECT_EQ(to_utf8(input, encoding, small, true), decoded) << hex_bytes(input.substr(0, 64));
    std::string encoded = with_line_ends_expanded(from_utf8(input, encoding));
    EXPECT_EQ(from_utf8(input, encoding, {}, true), encoded) << hex_bytes(input.substr(0, 64));
    EXPECT_EQ(from_utf8(input, encoding, small, true), encoded) << hex_bytes(input.substr(0, 64));
  }
}

// The room that a call reports full leaves the unread bytes to the next
// call: OUTPUT_FULL reads no byte it did not write for.
TEST(Utf8ConvertModel, OutputFullLeavesRestUnread) {
  std::string text;
  for (int i = 0; i < 50; ++i) text += "\xD6\xD0" "ab~{VP~}";
  Utf8DecodeState state = utf8_decode_start(GB);
  std::vector<char> room(UTF8_DECODE_MIN_ROOM);
  CoderProgress progress = decode_to_utf8(state, text.data(), text.size(), room.data(), room.size(), true);
  EXPECT_EQ(progress.result, CoderResult::OUTPUT_FULL);
  EXPECT_LT(progress.read, text.size());
  EXPECT_GT(progress.read, 0u);
  std::string out(room.data(), progress.written);
  out += to_utf8(text.substr(progress.read), GB);
  // The state after the first call is the one the rest is read with: a
  // fresh one gives the same bytes where the first call ended between
  // characters outside a passage, as it does here.
  EXPECT_EQ(out, model_to_utf8(text, GB));
}

// ---- Judged by Python's codecs --------------------------------------------

// Writes simplified text (GB2312 holds it) and traditional text (BIG5
// holds it), with punctuation, as UTF-8 and in Python's gbk, big5 and hz
// encodings, and byte strings whose reading Python's decoders with
// errors='replace' share with the coders.
const char* const JUDGE = R"(import sys
simplified = ('中华人民共和国的汉字编码：GB2312、GBK 与 BIG5。\n'
              '“你好，世界！”——他说·《标题》～（括号）【方括号】\n'
              '春眠不觉晓，处处闻啼鸟。夜来风雨声，花落知多少？~波浪号~\n')
traditional = ('中華民國的漢字編碼：「繁體中文」與『BIG5』。\n'
               '春眠不覺曉，處處聞啼鳥；夜來風雨聲，花落知多少？\n'
               '資訊、電腦、網路——測試！ (100%)\n')

def put(name, data):
    open(name, 'wb').write(data)
put('simplified.utf8', simplified.encode('utf-8'))
put('simplified.gb', simplified.encode('gbk'))
# Python's hz codec is GB2312 with its own forms of 0xA1A4 and 0xA1AA,
# where the coders read HZ as GBK: its text leaves those two out.
hz_text = simplified.replace('——', '--').replace('·', '.')
put('hz.utf8', hz_text.encode('utf-8'))
put('simplified.hz', hz_text.encode('hz'))
put('traditional.utf8', traditional.encode('utf-8'))
put('traditional.b5', traditional.encode('big5'))
strays = b'a\xa1\x30b\x80c\xffd\xd6\n\x81\x40e\xb0\x41\xd6'
put('strays.gb', strays)
put('strays.gb.utf8', strays.decode('gbk', 'replace').encode('utf-8'))
put('strays.b5', strays)
put('strays.b5.utf8', strays.decode('big5', 'replace').encode('utf-8'))
malformed = b'a\xc0\x80b\xe0\x80\x80c\xed\xa0\x80d\xf4\x90\x80\x80e\xe4\xb8f\x80\xbf\xf0\x9f\x98\x80\xe4\xb8\xad\xe4'
text = malformed.decode('utf-8', 'replace').replace('\ufffd', '\u3000').replace('\U0001f600', '\u3000')
put('malformed.utf8', malformed)
put('malformed.gb', text.encode('gb2312'))
put('malformed.b5', text.encode('big5'))

# Every code that GB18030 defines in two bytes, every four-byte form of the
# Basic Multilingual Plane and a sample beyond it that it defines, and every
# BIG5 code as big5, else cp950, else big5hkscs reads it.
def read_as(code, codecs):
    for codec in codecs:
        try:
            return code.decode(codec)
        except UnicodeDecodeError:
            pass
    return None
gb, gb_text, b5, b5_text = [], [], [], []
def add(out, text, code, codecs):
    reading = read_as(code, codecs)
    if reading is not None:
        out.append(code)
        text.append(reading)
for lead in range(0x81, 0xFF):
    for trail in range(0x40, 0xFF):
        add(gb, gb_text, bytes([lead, trail]), ['gb18030'])
        add(b5, b5_text, bytes([lead, trail]), ['big5', 'cp950', 'big5hkscs'])
    gb.append(b'\n'); gb_text.append('\n'); b5.append(b'\n'); b5_text.append('\n')
for index in list(range(0, 39420)) + list(range(189000, 1237576, 89)) + [1237575]:
    b1, rest = divmod(index, 12600)
    b2, rest = divmod(rest, 1260)
    b3, b4 = divmod(rest, 10)
    add(gb, gb_text, bytes([0x81 + b1, 0x30 + b2, 0x81 + b3, 0x30 + b4]), ['gb18030'])
put('codes.gb', b''.join(gb))
put('codes.gb.utf8', ''.join(gb_text).encode('utf-8'))
put('codes.b5', b''.join(b5))
put('codes.b5.utf8', ''.join(b5_text).encode('utf-8'))
)";

const char* const HZ_READER = R"(import sys
sys.stdout.buffer.write(open(sys.argv[1], 'rb').read().decode('hz').encode('utf-8'))
)";

class Utf8ConvertJudged : public testing::Test {
 protected:
  void SetUp() override {
    write_file(dir_.file("judge.py"), JUDGE);
    std::string command = "cd '" + dir_.path + "' && python3 judge.py";
    ASSERT_EQ(std::system(command.c_str()), 0) << "python3 with its gbk, big5 and hz codecs is needed";
  }
  std::string file(const std::string& name) { return read_file(dir_.file(name)); }
  // Python's reading of HZ bytes, as UTF-8.
  std::string python_hz_reading(const std::string& hz) {
    write_file(dir_.file("read_hz.py"), HZ_READER);
    write_file(dir_.file("out.hz"), hz);
    std::string command = "cd '" + dir_.path + "' && python3 read_hz.py out.hz > read.utf8";
    EXPECT_EQ(std::system(command.c_str()), 0) << "Python cannot read the HZ: " << hz;
    return file("read.utf8");
  }
  TempDir dir_;
};

TEST_F(Utf8ConvertJudged, GbAndBig5ReadAsPython) {
  EXPECT_EQ(to_utf8(file("simplified.gb"), GB), file("simplified.utf8"));
  EXPECT_EQ(to_utf8(file("traditional.b5"), B5), file("traditional.utf8"));
  EXPECT_EQ(to_utf8(file("simplified.hz"), HZ), file("hz.utf8"));
  EXPECT_EQ(hex_bytes(to_utf8(file("strays.gb"), GB)), hex_bytes(file("strays.gb.utf8")));
  EXPECT_EQ(hex_bytes(to_utf8(file("strays.b5"), B5)), hex_bytes(file("strays.b5.utf8")));
}

// Every code GB18030 and the BIG5 sets define, as Python's codecs read it.
TEST_F(Utf8ConvertJudged, EveryCodeReadAsPython) {
  EXPECT_EQ(difference(to_utf8(file("codes.gb"), GB), file("codes.gb.utf8")), "");
  EXPECT_EQ(difference(to_utf8(file("codes.b5"), B5), file("codes.b5.utf8")), "");
  EXPECT_EQ(difference(model_to_utf8(file("codes.gb"), GB), file("codes.gb.utf8")), "");
  EXPECT_EQ(difference(model_to_utf8(file("codes.b5"), B5), file("codes.b5.utf8")), "");
}

TEST_F(Utf8ConvertJudged, GbAndBig5WrittenAsPython) {
  EXPECT_EQ(hex_bytes(from_utf8(file("simplified.utf8"), GB)), hex_bytes(file("simplified.gb")));
  EXPECT_EQ(hex_bytes(from_utf8(file("traditional.utf8"), B5)), hex_bytes(file("traditional.b5")));
  // Each malformed part, as Python's decoder counts them, is one blank.
  EXPECT_EQ(hex_bytes(from_utf8(file("malformed.utf8"), GB)), hex_bytes(file("malformed.gb")));
  EXPECT_EQ(hex_bytes(from_utf8(file("malformed.utf8"), B5)), hex_bytes(file("malformed.b5")));
}

TEST_F(Utf8ConvertJudged, HzReadsBackInPython) {
  std::string hz = from_utf8(file("hz.utf8"), HZ);
  EXPECT_EQ(python_hz_reading(hz), file("hz.utf8"));
  // And it is what the coder reads back too.
  EXPECT_EQ(to_utf8(hz, HZ), file("hz.utf8"));
}

}  // namespace
