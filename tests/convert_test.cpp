// Tests of the converter over spans of delivered bytes, held against the
// byte-at-a-time model of tests/convert_model.cpp and against the cases'
// exact bytes.
//
// A test mapping that changes codes visibly (next_code adds 1) shows where
// a mapping is applied and that it is applied once; the real tables are used
// too (a case's gb_to_big5, big5_to_gb or none: the tables the program uses
// for its conversion).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/code_tables.h"
#include "engine/convert.h"
#include "engine/exchange.h"
#include "engine/utf8_tables.h"
#include "tests/convert_model.h"
#include "tests/engine_spans.h"
#include "tests/random_gb_text.h"
#include "tests/test_support.h"
#include "util/line_ends.h"

using namespace std::string_literals;

namespace {

using Writes = std::vector<std::string>;

// Largest single write the model makes for one piece, by direction.
constexpr size_t ENCODER_PIECE_BOUND = 2731;
constexpr size_t DECODER_PIECE_BOUND = 1024;
constexpr size_t PIECE_SIZE = LINE_PIECE_SIZE;

DbcsCode next_code(DbcsCode code) { return static_cast<DbcsCode>(code + 1); }

// A case's mapper as a test mapping: none for the real ones, which stand
// for the tables the program chooses.
CodeMapper test_mapping(CodeMapper mapper) {
  return mapper == gb_to_big5 || mapper == big5_to_gb || mapper == big5_hkscs_to_gb ? nullptr : mapper;
}

ModelArgs args_of(EncodingType source, EncodingType target, CodeMapper mapper) {
  return {source, target, test_mapping(mapper)};
}

// The flat table the converter reads for a test mapping.
const CodePairs* pairs_of(CodeMapper mapper) {
  static std::map<CodeMapper, std::unique_ptr<CodePairs>> made;
  auto& pairs = made[mapper];
  if (!pairs) pairs = std::make_unique<CodePairs>(make_code_pairs(mapper));
  return pairs.get();
}

// The state at the start, with a test mapping where the model takes one
// (tests/convert_model.h).
ConverterState start_with(EncodingType source, EncodingType target, CodeMapper mapper) {
  ConverterState state = converter_start(source, target);
  CodeMapper test = test_mapping(mapper);
  if (test == nullptr) return state;
  if (!state.encoder) {
    state.outside = pairs_of(test);
    state.inside = target == ENC_BIG5 ? pairs_of(test) : nullptr;
  } else if (source == ENC_BIG5) {
    state.outside = pairs_of(test);
  }
  return state;
}

std::string code_bytes(DbcsCode code) {
  return {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
}

std::string hz_code_bytes(DbcsCode code) {
  return {static_cast<char>((code >> 8) & 0x7F), static_cast<char>(code & 0x7F)};
}

std::string joined(const Writes& writes) {
  std::string all;
  for (const std::string& w : writes) all += w;
  return all;
}

std::string convert(const std::string& input, EncodingType source, EncodingType target, CodeMapper mapper,
                    const SpanPlan& plan = {}) {
  return convert_in_spans(input, start_with(source, target, mapper), plan);
}

// Ways to cut an input and to limit the output, each of which must give the
// same bytes: whole, byte by byte, across every block and piece boundary,
// with the least room the converter takes.
const SpanPlan SPAN_PLANS[] = {
    {},
    {{1}, CONVERT_MIN_ROOM},
    {{2, 3}, CONVERT_MIN_ROOM + 1},
    {{15, 16, 17}, 100},
    {{31, 32, 33}, 100},
    {{63, 64, 65}, 200},
    {{1023}, 4096},
    {{1024, 1}, CONVERT_MIN_ROOM},
    {{7, 4096}, 3 * 1024},
};

std::string a_run(size_t count) { return std::string(count, 'a'); }

std::string repeat(const std::string& unit, size_t times) {
  std::string all;
  for (size_t i = 0; i < times; ++i) all += unit;
  return all;
}

// ---- The cases of the converter, each with its exact writes ---------------

struct ConvertCase {
  std::string name;
  std::string input;
  EncodingType source;
  EncodingType target;
  CodeMapper mapper;
  Writes writes;
};

std::vector<ConvertCase> convert_cases() {
  const EncodingType HZ = ENC_HZ, GB = ENC_GB, B5 = ENC_BIG5;
  return {
      // HZ to GB.
      {"HzGbPlainLine", "abc\n"s, HZ, GB, nullptr, {"abc\n"}},
      {"HzGbPassage", "~{<!~}\n"s, HZ, GB, nullptr, {"\xBC\xA1\n"}},
      {"HzGbTildePairHalved", "a~~b\n"s, HZ, GB, nullptr, {"a~b\n"}},
      {"HzGbStrayCloseAndTilde", "x~}y~xz\n"s, HZ, GB, nullptr, {"x~}y~xz\n"}},
      {"HzGbTildeLfInPassageKeepsLf", "~{<!~\n=!~}\n"s, HZ, GB, nullptr,
       {"\xBC\xA1\n", "\xBD\xA1\n"}},
      {"HzGbTildeByteInPassageDropped", "~{<!~x=!~~~}\n"s, HZ, GB, nullptr,
       {"\xBC\xA1\xBD\xA1~\n"}},
      {"HzGbUnclosedPassagePairsLf", "~{<!\nab"s, HZ, GB, nullptr, {"\xBC\xA1", "\x8A\xE1"}},
      {"HzGbUnclosedPassageHidesClose", "~{<!\n~}x\n"s, HZ, GB, nullptr,
       {"\xBC\xA1", "\x8A\xFE\xFD\xF8"}},
      {"HzGbTildeLeadInPassage", "~{<!~\xB0\xA1<!~}\n"s, HZ, GB, nullptr,
       {"\xBC\xA1\xA1\xBC\xA1\xFE\xFD\x8A"}},
      {"HzGbEightBitOutsideAnd0x80", "\xB0\xA1\x80" "a\n"s, HZ, GB, nullptr,
       {"\xB0\xA1\x80" "a\n"}},
      {"HzGbTildeAtEndOutside", "ab~"s, HZ, GB, nullptr, {"ab", "~"}},
      {"HzGbTildeAtEndInPassage", "~{<!~"s, HZ, GB, nullptr, {"\xBC\xA1", "~"}},
      {"HzGbLeadAtEndDropped", "~{<!~}\xB0"s, HZ, GB, nullptr, {"\xBC\xA1"}},
      {"HzGbZeroEndsLine", "a\0bc\nd\n"s, HZ, GB, nullptr, {"a", "d\n"}},
      {"HzGbTildeSplitAcrossPieces", a_run(1022) + "~{<!~}\n", HZ, GB, nullptr,
       {a_run(1022), "\xBC\xA1\n"}},

      // HZ line continuations: outside a passage "~" LF is dropped whole,
      // also where the tilde ends a piece; "~~" is a tilde first.
      {"HzGbContinuationJoinsLines", "a~\nb\n"s, HZ, GB, nullptr, {"a", "b\n"}},
      {"HzGbContinuationAfterTilde", "ab~cd~\nef\n"s, HZ, GB, nullptr, {"ab~cd", "ef\n"}},
      {"HzGbContinuedPassages", "x~{<!~}~\n~{=!~}y\n"s, HZ, GB, nullptr,
       {"x\xBC\xA1", "\xBD\xA1y\n"}},
      {"HzGbContinuationOnEmptyLines", "~\n~\n~\n\n"s, HZ, GB, nullptr, {"", "", "", "\n"}},
      {"HzGbTildePairBeforeLineEnd", "a~~\nb\n"s, HZ, GB, nullptr, {"a~\n", "b\n"}},
      {"HzGbThreeTildesBeforeLineEnd", "a~~~\nb\n"s, HZ, GB, nullptr, {"a~", "b\n"}},
      {"HzGbTildeBeforeLoneCrKept", "a~\r\nb\n"s, HZ, GB, nullptr, {"a~\r\n", "b\n"}},
      {"HzGbContinuationAtEnd", "ab~\n"s, HZ, GB, nullptr, {"ab"}},
      {"HzGbContinuationEndsPiece", a_run(1022) + "~\nb\n", HZ, GB, nullptr, {a_run(1022), "", "b\n"}},
      {"HzGbContinuationInsidePiece", a_run(1021) + "~\nb\n", HZ, GB, nullptr, {a_run(1021), "b\n"}},
      {"HzGbContinuationEndsPieceTwo", a_run(2045) + "~\nb\n", HZ, GB, nullptr,
       {a_run(1023), a_run(1022), "", "b\n"}},
      {"HzGbTildePairEndsPiece", a_run(1021) + "~~\nb\n", HZ, GB, nullptr, {a_run(1021) + "~", "\n", "b\n"}},
      // The dropped LF still ends its line: the next line's pieces count
      // from it, which places the end of the piece that a zero byte cuts.
      {"HzGbContinuedLineKeepsPieces", "a~\n" + a_run(1021) + "\0xyzb\n"s, HZ, GB, nullptr,
       {"a", a_run(1021), "yzb\n"}},
      {"HzBig5ContinuedPassages", "~{<!~}~\n~{<!~}\n"s, HZ, B5, gb_to_big5,
       {code_bytes(gb_to_big5(0xBCA1)), code_bytes(gb_to_big5(0xBCA1)) + "\n"}},
      {"HzBig5ContinuationEndsPiece", a_run(1022) + "~\n~{<!~}\n", HZ, B5, gb_to_big5,
       {a_run(1022), "", code_bytes(gb_to_big5(0xBCA1)) + "\n"}},
      // GB and BIG5 input keep "~" LF, before and after a character.
      {"GbBig5TildeBeforeLineEndKept", "a\xB0\xA1~\n~\n"s, GB, B5, gb_to_big5,
       {"a"s.append(code_bytes(gb_to_big5(0xB0A1))) + "~\n", "~\n"}},
      {"Big5GbTildeBeforeLineEndKept", "\xA4\xA4~\nb~\n"s, B5, GB, big5_to_gb,
       {code_bytes(big5_to_gb(0xA4A4)) + "~\n", "b~\n"}},
      {"GbBig5TildeEndsPieceKept", a_run(1022) + "~\nb\n", GB, B5, gb_to_big5, {a_run(1022), "~\n", "b\n"}},

      // HZ to BIG5, GB to BIG5, BIG5 to GB with the real mappers.
      {"HzBig5Passage", "~{<!~}\n"s, HZ, B5, gb_to_big5, {code_bytes(gb_to_big5(0xBCA1)) + "\n"}},
      {"HzBig5EightBitOutside", "a\xB0\xA1\n"s, HZ, B5, gb_to_big5,
       {"a"s.append(code_bytes(gb_to_big5(0xB0A1))) + "\n"}},
      {"GbBig5TildePairStays", "a\xB0\xA1~~\n"s, GB, B5, gb_to_big5,
       {"a"s.append(code_bytes(gb_to_big5(0xB0A1))) + "~~\n"}},
      {"GbBig5PassageMapped", "~{<!~}\n"s, GB, B5, gb_to_big5,
       {code_bytes(gb_to_big5(0xBCA1)) + "\n"}},
      {"Big5GbPassageNotMapped", "\xA4\xA4~{<!~}~~\n"s, B5, GB, big5_to_gb,
       {code_bytes(big5_to_gb(0xA4A4)) + "\xBC\xA1~~\n"}},

      // GB to HZ.
      {"GbHzRunInLine", "a\xB0\xA1" "b\n"s, GB, HZ, nullptr, {"a~{0!~}b\n"}},
      {"GbHzRunClosedByLf", "\xB0\xA1\n"s, GB, HZ, nullptr, {"~{0!~}\n"}},
      {"GbHzRunLeftOpenAtEnd", "\xB0\xA1"s, GB, HZ, nullptr, {"~{0!"}},
      {"GbHzLeadAtEndDropped", "\xB0\xA1\xB0"s, GB, HZ, nullptr, {"~{0!"}},
      {"GbHzTildesOutside", "a~b~~c~}d~\n"s, GB, HZ, nullptr, {"a~~b~~~~c~~}d~~\n"}},
      {"GbHzLoneTildeAtEnd", "~"s, GB, HZ, nullptr, {"", "~~"}},
      {"GbHzPassageCopied", "~{<!~}\n"s, GB, HZ, nullptr, {"~{<!~}\n"}},
      {"GbHzPassageTildesCopied", "~{ab~~c~xd~}e\n"s, GB, HZ, nullptr, {"~{ab~~c~xd~}e\n"}},
      {"GbHzEightBitInPassageKept", "~{\xB0\xA1~}\xB0\xA1\n"s, GB, HZ, nullptr,
       {"~{\xB0\xA1~}~{0!~}\n"}},
      {"GbHzTildeLfInRun", "\xB0\xA1~\n"s, GB, HZ, nullptr, {"~{0!~}~~\n"}},
      {"GbHzTildesInsideRun", "\xB0\xA1~~\xB0\xA1~\xB0\xA1\n"s, GB, HZ, nullptr,
       {"~{0!~}~~~~~{0!~}~~~{0!~}\n"}},
      {"GbHzTildeBeforeRun", "~\xB0\xA1\n"s, GB, HZ, nullptr, {"~~~{0!~}\n"}},
      {"GbHzPassageInsideRun", "\xB0\xA1~{<!~}\n"s, GB, HZ, nullptr, {"~{0!<!~}\n"}},
      {"GbHzSpaceClosesRun", "\xB0\xA1 \xB0\xA1\n"s, GB, HZ, nullptr, {"~{0!~} ~{0!~}\n"}},
      {"GbHzLfAsSecondByte", "\xB0\n\n"s, GB, HZ, nullptr, {"~{0\n", "~}\n"}},
      {"GbHz0x80ClosesRun", "\xB0\xA1\x80\n"s, GB, HZ, nullptr, {"~{0!~}\x80\n"}},
      {"GbHz0x80InPlain", "\x80" "a\n"s, GB, HZ, nullptr, {"\x80" "a\n"}},
      {"GbHzCrClosesRun", "\xB0\xA1\r\n"s, GB, HZ, nullptr, {"~{0!~}\r\n"}},
      // A tilde is a tilde: "~~" outside a run, which is closed before it
      // and opened again after it; "~~" of the input is two tildes.
      {"GbHzTildeBetweenCharacters", "\xD6\xD0~\xCE\xC4\n"s, GB, HZ, nullptr, {"~{VP~}~~~{ND~}\n"}},
      {"GbHzTildePairAmidCharacters", "\xD6\xD0~~\xCE\xC4\n"s, GB, HZ, nullptr,
       {"~{VP~}~~~~~{ND~}\n"}},
      {"GbHzTildeCloseInRun", "\xB0\xA1~}x\n"s, GB, HZ, nullptr, {"~{0!~}~~}x\n"}},
      {"GbHzTildePairAtEndInRun", "\xB0\xA1~~"s, GB, HZ, nullptr, {"~{0!~}~~~~"}},
      {"GbHzThreeTildes", "a~~~b\n"s, GB, HZ, nullptr, {"a~~~~~~b\n"}},
      {"GbHzTildePairBeforeBrace", "~~{x~}\n"s, GB, HZ, nullptr, {"~~~~{x~~}\n"}},
      {"GbHzTildePairBeforePassage", "~~~{<!~}\n"s, GB, HZ, nullptr, {"~~~~~{<!~}\n"}},
      {"GbHzPassageAfterCharacter", "\xD6\xD0~{<!~}\n"s, GB, HZ, nullptr, {"~{VP<!~}\n"}},
      {"Big5HzTildeBetweenCharacters", "\xA4\xA4~\xA4\xA4\n"s, B5, HZ, next_code,
       {"~{$%~}~~~{$%~}\n"}},
      {"GbHzLeadSplitAcrossPieces", a_run(1022) + "\xB0\xA1" "x\n", GB, HZ, nullptr,
       {a_run(1022) + "~{", "0!~}x\n"}},

      // BIG5 to HZ.
      {"Big5HzMappedThenMasked", "\xA4\xA4\n"s, B5, HZ, big5_to_gb,
       {"~{"s.append(hz_code_bytes(big5_to_gb(0xA4A4))) + "~}\n"}},

      // Writes: one per line or piece read, none for an empty input.
      {"EmptyInputNoWrite", ""s, HZ, GB, nullptr, {}},
      {"LineStartingWithZero", "\0abc\nd\n"s, GB, HZ, nullptr, {"", "d\n"}},
      {"LineOnlySettingPending", "~{\n"s, HZ, GB, nullptr, {""}},

      // Rows beyond the list above.
      {"DecoderTildeBeforeLead", "a~\xB0\xA1\n"s, GB, B5, next_code, {"a~\xB0\xA2\n"}},
      {"DecoderTildeLfAsSecondBytes", "\xB0~\xB0\n"s, GB, B5, next_code, {"\xB0\x7F\xB0\x0B"}},
      {"Decoder0x80AmongCharacters", "\xB0\xA1\xB0\xA1\x80\xB0\xA1\xB0\xA1\xB0\xA1\xB0\xA1\n"s, GB, B5,
       next_code, {"\xB0\xA2\xB0\xA2\x80\xB0\xA2\xB0\xA2\xB0\xA2\xB0\xA2\n"}},
      {"DecoderMapsPlainForAnyTarget", "\xB0\xA1~{<!~}\n"s, HZ, GB, next_code,
       {"\xB0\xA2\xBC\xA1\n"}},
      {"DecoderMapsPassageOnceForBig5", "\xB0\xA1~{<!~}\n"s, HZ, B5, next_code,
       {"\xB0\xA2\xBC\xA2\n"}},
      {"DecoderPassageTildeBeforeOpen", "~{<!~{=!~}\n"s, HZ, GB, nullptr, {"\xBC\xA1\xBD\xA1\n"}},
      {"EncoderMapsOnlyBig5", "\xB0\xA1\n"s, GB, HZ, next_code, {"~{0!~}\n"}},
      {"EncoderMapsBig5Run", "\xB0\xA1\n"s, B5, HZ, next_code, {"~{0\"~}\n"}},
      {"EncoderPassageNotMapped", "~{\xB0\xA1~}\n"s, B5, HZ, next_code, {"~{\xB0\xA1~}\n"}},
      // 0xB07E is a GBK character beyond GB2312, exchanged for a GB2312 one.
      {"EncoderTildeAsSecondByte", "\xB0~a\n"s, GB, HZ, nullptr,
       {"~{" + hz_code_bytes(exchange_to_gb(gb18030_pair_to_unicode(0xB0, '~'))) + "~}a\n"}},
      {"EncoderTildeLfInPlain", "a~\n"s, GB, HZ, nullptr, {"a~~\n"}},
      {"EncoderTildeAtEndInRun", "\xB0\xA1~"s, GB, HZ, nullptr, {"~{0!", "~}~~"}},
      {"EncoderTildeAtEndInPassage", "~{ab~"s, GB, HZ, nullptr, {"~{ab", "~~"}},
      {"EncoderZeroKeepsRun", "\xB0\xA1\0x\n\xB0\xA1\n"s, GB, HZ, nullptr, {"~{0!", "0!~}\n"}},
      {"EncoderZeroAfterTilde", "~\0\n{a~}\n"s, GB, HZ, nullptr, {"", "~{a~}\n"}},
      {"DecoderZeroAfterLead", "\xB0\0\n\xA1" "a\n"s, GB, B5, next_code, {"", "\xB0\xA2" "a\n"}},
      {"DecoderZeroAfterTilde", "~\0\n{<!~}\n"s, HZ, GB, nullptr, {"", "\xBC\xA1\n"}},
      {"DecoderLeadSplitAcrossPieces", a_run(1022) + "\xB0\xA1\n", GB, B5, next_code,
       {a_run(1022), "\xB0\xA2\n"}},
      {"EncoderTildeSplitAcrossPieces", a_run(1022) + "~{x~}\n", GB, HZ, nullptr,
       {a_run(1022), "~{x~}\n"}},
      {"LongLineInThreePieces", a_run(2500) + "\n", GB, HZ, nullptr,
       {a_run(1023), a_run(1023), a_run(454) + "\n"}},
  };
}

void PrintTo(const ConvertCase& c, std::ostream* os) { *os << c.name; }

class Convert : public ::testing::TestWithParam<ConvertCase> {};

// The model makes exactly the case's writes, one per piece; the converter
// gives their bytes however the input is cut.
TEST_P(Convert, Bytes) {
  const ConvertCase& c = GetParam();
  Writes model = model_convert(c.input, args_of(c.source, c.target, c.mapper));
  ASSERT_EQ(model.size(), c.writes.size()) << "input " << hex_bytes(c.input);
  for (size_t i = 0; i < model.size(); ++i)
    EXPECT_EQ(hex_bytes(model[i]), hex_bytes(c.writes[i])) << "model write " << i << " of input " << hex_bytes(c.input);
  for (const SpanPlan& plan : SPAN_PLANS)
    EXPECT_EQ(hex_bytes(convert(c.input, c.source, c.target, c.mapper, plan)), hex_bytes(joined(c.writes)))
        << "input " << hex_bytes(c.input) << " in spans of " << plan.span_sizes[0] << ", room " << plan.room;
}

INSTANTIATE_TEST_SUITE_P(, Convert, ::testing::ValuesIn(convert_cases()),
                         [](const auto& case_info) { return case_info.param.name; });

// ---- Where the mapping applies, and the state of one call -----------------

TEST(ConvertMapping, AppliedOnceToEachCharacter) {
  // HZ to BIG5: the passage's characters and the eight-bit one outside it.
  EXPECT_EQ(hex_bytes(convert("a\x80~{<!=!~}\xB0\xA1 ~~\n"s, ENC_HZ, ENC_BIG5, next_code)),
            hex_bytes("a\x80"s + code_bytes(0xBCA2) + code_bytes(0xBDA2) + code_bytes(0xB0A2) + " ~\n"));
  // BIG5 to HZ: every character of a run, none of the input's own passage.
  EXPECT_EQ(hex_bytes(convert("\xA4\xA4 x\xA4\xA5~{<!~}\n"s, ENC_BIG5, ENC_HZ, next_code)),
            hex_bytes("~{"s + hz_code_bytes(0xA4A5) + "~} x~{" + hz_code_bytes(0xA4A6) + "<!~}\n"));
  // BIG5 to GB: only the characters outside passages.
  EXPECT_EQ(hex_bytes(convert("\xA4\xA4~{<!~}\n"s, ENC_BIG5, ENC_GB, next_code)),
            hex_bytes(code_bytes(0xA4A5) + "\xBC\xA1\n"));
}

TEST(ConvertState, EachStartIsFresh) {
  struct Step {
    std::string input;
    EncodingType source, target;
  };
  // Each first input leaves a passage, a run or a pending byte open.
  const Step steps[] = {
      {"~{<!"s, ENC_HZ, ENC_GB},  {"<!\n"s, ENC_HZ, ENC_GB},
      {"\xB0"s, ENC_GB, ENC_HZ},  {"a\n"s, ENC_GB, ENC_HZ},
      {"\xB0\xA1"s, ENC_GB, ENC_HZ}, {"b\n"s, ENC_GB, ENC_HZ},
  };
  Writes outputs;
  for (const Step& step : steps) outputs.push_back(convert(step.input, step.source, step.target, nullptr));
  EXPECT_EQ(outputs, (Writes{"\xBC\xA1", "<!\n", "~{", "a\n", "~{0!", "b\n"}));
}

TEST(ConvertState, EndOfInputAppliedOnce) {
  // A tilde pending at the end is written by the call that takes the last
  // byte, and a further call with nothing left adds nothing.
  ConverterState state = converter_start(ENC_GB, ENC_HZ);
  char room[CONVERT_MIN_ROOM];
  CoderProgress first = convert_bytes(state, "a~", 2, room, sizeof room, true);
  EXPECT_EQ(first.result, CoderResult::INPUT_EMPTY);
  EXPECT_EQ(std::string(room, first.written), "a~~");
  CoderProgress again = convert_bytes(state, "", 0, room, sizeof room, true);
  EXPECT_EQ(again.result, CoderResult::INPUT_EMPTY);
  EXPECT_EQ(again.written, 0u);
}

// Random input rich in the bytes that steer the tables, with lines of every
// length, also far beyond one piece.
std::string random_input(std::mt19937& rng) {
  static const unsigned char steering[] = {'~', '~', '{', '}', '\n', 0x00, 0x80,
                                           0xB0, 0xA1, 0xFF, 0x81, 'a', '<', '!', '\r', ' '};
  std::uniform_int_distribution<int> length_of(0, 4000);
  std::uniform_int_distribution<int> percent(0, 99);
  std::uniform_int_distribution<int> any_byte(0, 255);
  std::uniform_int_distribution<size_t> steer(0, sizeof steering - 1);
  int lf_percent = std::uniform_int_distribution<int>(0, 6)(rng);  // 0: one long line
  int length = length_of(rng);
  std::string input;
  for (int i = 0; i < length; ++i) {
    int roll = percent(rng);
    unsigned char b;
    if (roll < lf_percent)
      b = '\n';
    else if (roll < 50)
      b = steering[steer(rng)];
    else if (roll < 75)
      b = static_cast<unsigned char>(any_byte(rng));
    else
      b = static_cast<unsigned char>(0xA1 + any_byte(rng) % 0x5E);  // a GB-like byte
    if (lf_percent == 0 && b == '\n') b = 'n';
    input += static_cast<char>(b);
  }
  return input;
}

TEST(ConvertModel, AgreesOnRandomInput) {
  const EncodingType encodings[] = {ENC_HZ, ENC_GB, ENC_BIG5};
  const CodeMapper mappers[] = {nullptr, gb_to_big5, big5_hkscs_to_gb, next_code};
  std::mt19937 rng(20240611);
  std::uniform_int_distribution<size_t> plan_of(0, std::size(SPAN_PLANS) - 1);
  for (EncodingType source : encodings) {
    for (EncodingType target : encodings) {
      for (CodeMapper mapper : mappers) {
        ModelArgs args = args_of(source, target, mapper);
        for (int round = 0; round < 150; ++round) {
          std::string input = random_input(rng);
          Writes expected = model_convert(input, args);
          const SpanPlan& plan = SPAN_PLANS[plan_of(rng)];
          std::string got = convert(input, source, target, mapper, plan);
          if (got != joined(expected)) {
            ADD_FAILURE() << "source " << source << " target " << target << " mapper "
                          << (mapper == nullptr ? "none" : "given") << " spans of " << plan.span_sizes[0]
                          << "\ninput " << hex_bytes(input);
            return;
          }
          size_t bound = target == ENC_HZ ? ENCODER_PIECE_BOUND : DECODER_PIECE_BOUND;
          for (const std::string& w : expected) ASSERT_LE(w.size(), bound);
        }
      }
    }
  }
}

// ---- The room and the result of a call ----------------------------------

struct Direction {
  EncodingType source, target;
  CodeMapper mapper;
};
const Direction DIRECTIONS[] = {{ENC_HZ, ENC_GB, nullptr},       {ENC_HZ, ENC_BIG5, gb_to_big5},
                                {ENC_GB, ENC_BIG5, gb_to_big5},  {ENC_BIG5, ENC_GB, big5_hkscs_to_gb},
                                {ENC_GB, ENC_HZ, nullptr},       {ENC_BIG5, ENC_HZ, big5_hkscs_to_gb}};

ConverterState start_of(const Direction& d) {
  return start_with(d.source, d.target, d.mapper);
}

// With less than the least room nothing is read, written or changed, also
// at the end of input with a tilde pending; the same state then goes on as
// if the call had not been made.
TEST(ConvertRoom, LessThanTheLeastRoomDoesNothing) {
  const size_t rooms[] = {0, 1, 4, CONVERT_MIN_ROOM / 2, CONVERT_MIN_ROOM - 1};
  const std::string input = "ab~{<!~}~";
  for (const Direction& d : DIRECTIONS)
    for (size_t size : rooms)
      for (bool last : {false, true}) {
        SCOPED_TRACE("source " + std::to_string(d.source) + " target " + std::to_string(d.target) + " room " +
                     std::to_string(size));
        ConverterState state = start_of(d);
        std::vector<char> room(std::max<size_t>(size, 1));
        // After the tilde: its end of input is pending too.
        CoderProgress tried = convert_bytes(state, input.data(), input.size(), room.data(), size, last);
        EXPECT_EQ(tried.result, CoderResult::OUTPUT_FULL);
        EXPECT_EQ(tried.read, 0u);
        EXPECT_EQ(tried.written, 0u);
        std::vector<char> enough(convert_output_bound(state, input.size()));
        CoderProgress done = convert_bytes(state, input.data(), input.size(), enough.data(), enough.size(), true);
        EXPECT_EQ(done.result, CoderResult::INPUT_EMPTY);
        EXPECT_EQ(std::string(enough.data(), done.written), convert(input, d.source, d.target, d.mapper));
      }
}

// Over random input cut at random places and given random rooms from the
// least up: a call says INPUT_EMPTY exactly when it read all it was given,
// and a call that says OUTPUT_FULL has read or written something. Small
// rooms run full often.
TEST(ConvertRoom, ResultSaysIfAllInputWasRead) {
  std::mt19937 rng(20240917);
  std::uniform_int_distribution<size_t> room_of(CONVERT_MIN_ROOM, 3 * CONVERT_MIN_ROOM);
  std::uniform_int_distribution<size_t> span_of(0, 300);
  size_t full = 0;
  for (const Direction& d : DIRECTIONS)
    for (int round = 0; round < 40; ++round) {
      std::string input = random_input(rng);
      ConverterState state = start_of(d);
      std::string out;
      for (size_t at = 0;;) {
        size_t span = std::min(span_of(rng), input.size() - at);
        bool last = at + span == input.size();
        std::vector<char> room(room_of(rng));
        CoderProgress progress = convert_bytes(state, input.data() + at, span, room.data(), room.size(), last);
        ASSERT_EQ(progress.result == CoderResult::INPUT_EMPTY, progress.read == span);
        ASSERT_LE(progress.read, span);
        ASSERT_LE(progress.written, room.size());
        if (progress.result == CoderResult::OUTPUT_FULL) {
          ++full;
          ASSERT_GT(progress.read + progress.written, 0u);
        }
        out.append(room.data(), progress.written);
        at += progress.read;
        if (last && progress.result == CoderResult::INPUT_EMPTY) break;
      }
      ASSERT_EQ(hex_bytes(out), hex_bytes(joined(model_convert(input, args_of(d.source, d.target, d.mapper)))));
    }
  EXPECT_GT(full, 100u);  // the rooms did run short
}

// The costliest bytes (a tilde in a run and the bytes after it) and zero
// bytes, given the least room and a few bytes more: the calls near the end
// of each room take bytes one by one through the tables, and what they
// write, joined, is the model's.
TEST(ConvertRoom, CostlyBytesAtTheLeastRoom) {
  const std::string costly = "\xB0\xA1~" + repeat("~\xB0\xA1x~~", 60) + std::string(1, '\0') + "~{<!~}~";
  for (const Direction& d : DIRECTIONS)
    for (size_t extra = 0; extra < 8; ++extra) {
      SCOPED_TRACE("source " + std::to_string(d.source) + " target " + std::to_string(d.target) + " room " +
                   std::to_string(CONVERT_MIN_ROOM + extra));
      ConverterState state = start_of(d);
      std::string out;
      for (size_t at = 0, calls = 0;; ++calls) {
        ASSERT_LT(calls, costly.size() + 2);
        std::vector<char> room(CONVERT_MIN_ROOM + extra);
        CoderProgress progress =
            convert_bytes(state, costly.data() + at, costly.size() - at, room.data(), room.size(), true);
        ASSERT_LE(progress.written, room.size());
        if (progress.result == CoderResult::OUTPUT_FULL) {
          ASSERT_GT(progress.read + progress.written, 0u);
        }
        out.append(room.data(), progress.written);
        at += progress.read;
        if (progress.result == CoderResult::INPUT_EMPTY) break;
      }
      ASSERT_EQ(hex_bytes(out), hex_bytes(joined(model_convert(costly, args_of(d.source, d.target, d.mapper)))));
    }
}

// Converts input in random spans, each call given a room of exactly
// convert_output_bound for its span (so that a store past it shows in a
// sanitizer build), and appends the output to out; each call must read its
// whole span and write no more than the bound, which with least_room is
// also at least the converter's least room.
void convert_in_bound_rooms(ConverterState state, const std::string& input, std::mt19937& rng,
                            std::uniform_int_distribution<size_t>& span_of, bool least_room, std::string& out) {
  for (size_t at = 0;;) {
    size_t span = std::min(span_of(rng), input.size() - at);
    bool last = at + span == input.size();
    size_t bound = convert_output_bound(state, span);
    if (least_room) {
      ASSERT_GE(bound, convert_room_needed());
    }
    std::vector<char> room(bound);
    CoderProgress progress = convert_bytes(state, input.data() + at, span, room.data(), room.size(), last);
    ASSERT_EQ(progress.result, CoderResult::INPUT_EMPTY);
    ASSERT_EQ(progress.read, span);
    ASSERT_LE(progress.written, bound);
    out.append(room.data(), progress.written);
    at += span;
    if (last) break;
  }
}

// Given convert_output_bound's room, one call reads the whole span from
// whatever state the input before it left (spans of random input, and
// spans of the costliest bytes for HZ output after a tilde in a run), and
// writes no more than the bound. Each room is a buffer of exactly that
// size, so that a store past it shows in a sanitizer build.
TEST(ConvertRoom, BoundReadsWholeSpanInOneCall) {
  std::mt19937 rng(20240918);
  std::uniform_int_distribution<size_t> span_of(0, 2000);
  const std::string costly = "\xB0\xA1~" + repeat("~\xB0\xA1x~~", 400);
  for (const Direction& d : DIRECTIONS)
    for (int round = 0; round < 60; ++round) {
      std::string input = round % 4 == 3 ? a_run(round % 3) + "\xB0\xA1~" + costly : random_input(rng);
      std::string out;
      convert_in_bound_rooms(start_of(d), input, rng, span_of, true, out);
      if (HasFatalFailure()) return;
      ASSERT_EQ(hex_bytes(out), hex_bytes(joined(model_convert(input, args_of(d.source, d.target, d.mapper)))));
    }
}

// ---- CR LF written by the converter ---------------------------------------

std::string lf_made_crlf(const std::string& lf) {
  std::string out(2 * lf.size(), '\0');
  out.resize(static_cast<size_t>(expand_line_ends(lf.data(), lf.data() + lf.size(), out.data()) - out.data()));
  return out;
}

ConverterState crlf_start_of(const Direction& d) {
  ConverterState state = start_of(d);
  state.write_crlf = true;
  return state;
}

// Inputs whose LF output is dense in LF, and long enough to cross the
// stretches the converter expands its output in.
std::vector<std::string> crlf_inputs(std::mt19937& rng) {
  std::vector<std::string> inputs = {"",
                                     "\n",
                                     std::string(5000, '\n'),
                                     repeat("\xB0\xA1~\n", 1500),
                                     repeat("~{<!\n~}a\n", 900),
                                     repeat("~\xB0\xA1x~~\n", 700),
                                     repeat("a\r\n", 2100) + "~",
                                     repeat("\xB0\xA1~\n\xA1", 20000),
                                     // GB to HZ ends with the pair 0x8A30, made
                                     // seven-bit an LF and a digit.
                                     "a\x8A\x30\x81", "a\x8A\x30"};
  for (int round = 0; round < 40; ++round) inputs.push_back(random_input(rng) + random_input(rng));
  return inputs;
}

// With write_crlf the bytes are expand_line_ends over the LF output, under
// every plan of spans and rooms, the least room among them.
TEST(ConvertCrlf, ExpandsTheLfOutput) {
  std::mt19937 rng(20270104);
  const std::vector<std::string> inputs = crlf_inputs(rng);
  for (const Direction& d : DIRECTIONS)
    for (const std::string& input : inputs) {
      std::string expected = lf_made_crlf(convert_in_spans(input, start_of(d)));
      for (const SpanPlan& plan : SPAN_PLANS) {
        std::string got = convert_in_spans(input, crlf_start_of(d), plan);
        if (got != expected) {
          ADD_FAILURE() << "source " << d.source << " target " << d.target << " spans of " << plan.span_sizes[0]
                        << " room " << plan.room << "\ninput " << hex_bytes(input);
          return;
        }
      }
    }
}

// convert_output_bound of a state with write_crlf: one call reads the whole
// span and writes no more, in a buffer of exactly that size.
TEST(ConvertCrlf, BoundReadsWholeSpanInOneCall) {
  std::mt19937 rng(20270105);
  std::uniform_int_distribution<size_t> span_of(0, 5000);
  const std::vector<std::string> inputs = crlf_inputs(rng);
  for (const Direction& d : DIRECTIONS)
    for (const std::string& input : inputs) {
      std::string out;
      convert_in_bound_rooms(crlf_start_of(d), input, rng, span_of, false, out);
      if (HasFatalFailure()) return;
      ASSERT_EQ(hex_bytes(out), hex_bytes(lf_made_crlf(convert_in_spans(input, start_of(d)))));
    }
}

// The first of the six conversions and plans under which the converter
// disagrees with the model on `input`, described; empty when none does.
template <size_t PLANS>
std::string first_disagreement(const std::string& input, const SpanPlan (&plans)[PLANS]) {
  const EncodingType encodings[] = {ENC_HZ, ENC_GB, ENC_BIG5};
  for (EncodingType source : encodings)
    for (EncodingType target : encodings) {
      if (source == target) continue;
      CodeMapper mapper = source == ENC_BIG5 ? big5_hkscs_to_gb : target == ENC_BIG5 ? gb_to_big5 : nullptr;
      std::string expected = joined(model_convert(input, args_of(source, target, mapper)));
      for (const SpanPlan& plan : plans)
        if (convert(input, source, target, mapper, plan) != expected)
          return "source " + std::to_string(source) + " target " + std::to_string(target) + " spans of " +
                 std::to_string(plan.span_sizes[0]);
    }
  return "";
}

// Lines of 1020 to 1026 bytes with a zero byte, a tilde, a brace or a lead
// byte at each place around the end of the first piece, in text of single
// bytes or of characters, cut into spans at and around the same places.
TEST(ConvertModel, AgreesAtPieceAndSpanEnds) {
  const char specials[] = {'\0', '~', '{', '}', '\xB0', '\x80', '\n'};
  const std::string fills[] = {"a", "\xB0\xA1", "~{", "<!"};
  const SpanPlan plans[] = {{}, {{1021}, 4096}, {{1022}, CONVERT_MIN_ROOM}, {{1023, 1}, 4096},
                            {{1024}, 5000}, {{1025, 3}, 100}};
  int failures = 0;
  for (const std::string& fill : fills)
    for (size_t length = 1020; length <= 1026; ++length)
      for (size_t at = length - 4; at <= length + 1; ++at)
        for (char special : specials) {
          std::string line;
          while (line.size() < length) line += fill;
          line.resize(length);
          std::string input = line + "\n" + line + "\n";
          input[at] = special;
          input[at + 2] = special;
          std::string disagreement = first_disagreement(input, plans);
          if (!disagreement.empty() && ++failures < 5)
            ADD_FAILURE() << "fill " << hex_bytes(fill) << " length " << length << " at " << at << " byte "
                          << hex_bytes(std::string(1, special)) << " " << disagreement;
        }
  EXPECT_EQ(failures, 0);
}

// One to three bytes that stop the block loops (a zero byte, a tilde, a
// brace, a lone lead byte, 0x80, an LF, a line continuation) at every place of the first blocks
// and spans of both paths (16-byte and 32-byte blocks, taken two at a
// time), in text of single bytes, of characters, inside a passage and of
// both mixed, cut into spans ending at each of those places.
TEST(ConvertModel, AgreesWithStopsAtEveryPlace) {
  using namespace std::string_literals;
  const std::string specials[] = {"\0"s,  "~"s,      "{"s,      "}"s,  "\xB0"s, "\x80"s, "\n"s,
                                  "~\0"s, "\xB0\0"s, "\0\0"s,   "~}"s, "~{"s,   "~\n"s,  "~~\n"s};
  const std::string fills[] = {"a", "\xB0\xA1", "<!", "a\xB0\xA1"};
  const std::string starts[] = {"", "~{"};
  constexpr size_t LENGTH = 200;
  int failures = 0;
  for (const std::string& start : starts)
    for (const std::string& fill : fills)
      for (size_t at = 0; at < 2 * 64 + 8; ++at)
        for (const std::string& special : specials) {
          std::string input = start;
          while (input.size() < LENGTH) input += fill;
          input.replace(at, special.size(), special);
          const SpanPlan plans[] = {{}, {{at + 1}, CONVERT_MIN_ROOM}, {{at + 1, 1}, 4096}, {{at + 2}, 100}};
          std::string disagreement = first_disagreement(input, plans);
          if (!disagreement.empty() && ++failures < 5)
            ADD_FAILURE() << "start " << hex_bytes(start) << " fill " << hex_bytes(fill) << " at " << at << " bytes "
                          << hex_bytes(special) << " " << disagreement;
        }
  EXPECT_EQ(failures, 0);
}

// ---- GB18030's four-byte forms outside passages ---------------------------

// The four-byte form at `index` from 0x81308130, in GB18030's order.
std::string four_byte_form(uint32_t index) {
  return {static_cast<char>(0x81 + index / 12600), static_cast<char>(0x30 + index / 1260 % 10),
          static_cast<char>(0x81 + index / 10 % 126), static_cast<char>(0x30 + index % 10)};
}
constexpr uint32_t BMP_FORMS = 39420;                    // 0x81308130-0x8431A439
constexpr uint32_t FIRST_SUPPLEMENTARY_FORM = 15 * 12600;  // 0x90308130, U+10000
constexpr uint32_t SUPPLEMENTARY_FORMS = 0x100000;

// The character a form stands for, as the conversion writes it.
std::string form_written(const std::string& form, EncodingType target) {
  auto b = [&](size_t i) { return static_cast<uint8_t>(form[i]); };
  uint32_t code_point = gb18030_four_to_unicode(b(0), b(1), b(2), b(3));
  return target == ENC_HZ ? hz_code_bytes(exchange_to_gb(code_point)) : code_bytes(exchange_to_big5(code_point));
}

// Every form of the Basic Multilingual Plane and one in 61 of those above
// it: back to back, each after a GB2312 character, and each after a single
// byte, in GB text to BIG5 and to HZ, cut into spans at every place of a
// form. Each form is one character, the code its exchange gives.
TEST(ConvertForms, EveryFormIsOneCharacter) {
  std::vector<std::string> forms;
  for (uint32_t i = 0; i < BMP_FORMS; ++i) forms.push_back(four_byte_form(i));
  for (uint32_t i = 0; i < SUPPLEMENTARY_FORMS; i += 61) forms.push_back(four_byte_form(FIRST_SUPPLEMENTARY_FORM + i));
  const SpanPlan plans[] = {{}, {{1}, CONVERT_MIN_ROOM}, {{2, 3}, 100}, {{5, 31, 33}, 200}};
  for (EncodingType target : {ENC_BIG5, ENC_HZ})
    for (const std::string& before : {""s, "\xB0\xA1"s, "a"s}) {
      SCOPED_TRACE("target " + std::to_string(target) + " before each form " + hex_bytes(before));
      std::string input, expected;
      for (const std::string& form : forms) {
        input += before + form;
        if (target == ENC_BIG5) {
          expected += (before == "a" ? before : before.empty() ? "" : code_bytes(gb_to_big5(0xB0A1))) +
                      form_written(form, target);
        } else if (before == "a") {
          expected += "a~{" + form_written(form, target) + "~}";
        } else {
          expected += (before.empty() ? "" : "0!") + form_written(form, target);
        }
      }
      if (target == ENC_HZ && before == "a") expected.resize(expected.size() - 2);  // the last run stays open
      else if (target == ENC_HZ) expected = "~{" + expected;
      ASSERT_EQ(joined(model_convert(input, {ENC_GB, target})), expected);
      for (const SpanPlan& plan : plans) {
        std::string got = convert_in_spans(input, ENC_GB, target, plan);
        ASSERT_EQ(got.size(), expected.size()) << "spans of " << plan.span_sizes[0];
        for (size_t at = 0; at < got.size(); at += 2)
          ASSERT_EQ(hex_bytes(got.substr(at, 2)), hex_bytes(expected.substr(at, 2)))
              << "at " << at << ", spans of " << plan.span_sizes[0];
      }
    }
}

// The conversion as it reads GB text without forms: every lead byte pairs
// with the byte after it.
std::string convert_without_forms(const std::string& input, EncodingType source, EncodingType target) {
  ConverterState state = converter_start(source, target);
  state.four_byte_forms = false;
  return convert_in_spans(input, state);
}

// A form cut after each of its first three bytes by a single byte, a lead
// byte, a tilde, an LF, a passage's start, 0x80, a digit (but as its fourth
// byte, which makes another form) or the end of input reads as the pairs
// it is without forms. A zero byte and what it passes over do
// not cut it.
TEST(ConvertForms, CutFormReadsAsPairs) {
  const std::string form = "\x81\x36\xA6\x31";  // U+2022, which BIG5 holds
  const std::string cuts[] = {"a", "\xB0", "~", "\n", "~{", "\x80", "9", ""};
  const struct {
    EncodingType source, target;
  } conversions[] = {{ENC_GB, ENC_BIG5}, {ENC_GB, ENC_HZ}, {ENC_HZ, ENC_BIG5}};
  for (const auto& c : conversions)
    for (size_t kept = 1; kept <= 3; ++kept) {
      for (const std::string& cut : cuts) {
        if (kept == 3 && cut == "9") continue;
        std::string input = "x";
        input.append(form, 0, kept).append(cut);
        if (!cut.empty()) input.append(form, kept).append("\n");
        SCOPED_TRACE("source " + std::to_string(c.source) + " target " + std::to_string(c.target) + " input " +
                     hex_bytes(input));
        std::string expected = convert_without_forms(input, c.source, c.target);
        EXPECT_EQ(hex_bytes(joined(model_convert(input, {c.source, c.target}))), hex_bytes(expected));
        for (const SpanPlan& plan : SPAN_PLANS)
          EXPECT_EQ(hex_bytes(convert_in_spans(input, c.source, c.target, plan)), hex_bytes(expected));
      }
      std::string zero_inside = "x" + form.substr(0, kept) + "\0zz\n"s + form.substr(kept) + "\n";
      std::string expected = c.target == ENC_HZ ? "x~{" + form_written(form, ENC_HZ) + "~}\n"
                                                : "x" + form_written(form, ENC_BIG5) + "\n";
      EXPECT_EQ(hex_bytes(joined(model_convert(zero_inside, {c.source, c.target}))), hex_bytes(expected));
      for (const SpanPlan& plan : SPAN_PLANS)
        EXPECT_EQ(hex_bytes(convert_in_spans(zero_inside, c.source, c.target, plan)), hex_bytes(expected))
            << "zero byte after " << kept;
    }
}

// Forms and pairs of GB18030 text with their own exchanges, and sequences
// that look like forms but are none.
TEST(ConvertForms, Cases) {
  const struct {
    const char* name;
    std::string input;
    EncodingType source, target;
    std::string expected;
  } cases[] = {
      // U+00A5 and U+2022, which BIG5 holds.
      {"yen", "\x81\x30\x84\x36\n", ENC_GB, ENC_BIG5, "\xA2\x44\n"},
      {"bullet after text", "a\x81\x36\xA6\x31" "b\n", ENC_GB, ENC_BIG5, "a\xA1\x45" "b\n"},
      // A GBK pair beyond GB2312: 經 stays 經 in BIG5, becomes 经 in HZ.
      {"gbk pair to big5", "\xBD\x9B\n", ENC_GB, ENC_BIG5, "\xB8\x67\n"},
      {"gbk pair to hz", "\xBD\x9B\n", ENC_GB, ENC_HZ, "~{>-~}\n"},
      {"gbk pair in hz text", "\xBD\x9B~{>-~}\n", ENC_HZ, ENC_BIG5, "\xB8\x67" + code_bytes(gb_to_big5(0xBEAD)) + "\n"},
      // Inside a passage digits are a character's bytes, as ever.
      {"digits in passage", "~{\x01\x30\x01\x30~}\n", ENC_HZ, ENC_BIG5,
       code_bytes(gb_to_big5(0x81B0)) + code_bytes(gb_to_big5(0x81B0)) + "\n"},
      // 0x85308130 is no form: its first pair is a pair, and the form after it one.
      {"undefined then form", "\x85\x30\x81\x30\x81\x30\n", ENC_GB, ENC_BIG5,
       code_bytes(code_in_memory_order(GB18030_TO_BIG5_PAIRS.pair[code_in_memory_order(0x8530)])) +
           form_written("\x81\x30\x81\x30", ENC_BIG5) + "\n"},
      {"lead digit at end", "\x81\x30", ENC_GB, ENC_HZ,
       "~{" + hz_code_bytes(code_in_memory_order(GB18030_TO_GB2312_PAIRS.pair[code_in_memory_order(0x8130)]))},
      {"lead digit lead at end", "\x81\x30\x81", ENC_GB, ENC_HZ,
       "~{" + hz_code_bytes(code_in_memory_order(GB18030_TO_GB2312_PAIRS.pair[code_in_memory_order(0x8130)]))},
      {"form across a piece end", a_run(1021) + "\x81\x36\xA6\x31\n", ENC_GB, ENC_BIG5,
       a_run(1021) + "\xA1\x45\n"},
      // BIG5 text has no forms.
      {"big5 digits", "\xA4\x30\xA4\x30\n", ENC_BIG5, ENC_GB,
       code_bytes(code_in_memory_order(BIG5_TO_GB_PAIRS.pair[code_in_memory_order(0xA430)])) +
           code_bytes(code_in_memory_order(BIG5_TO_GB_PAIRS.pair[code_in_memory_order(0xA430)])) + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hex_bytes(joined(model_convert(c.input, {c.source, c.target}))), hex_bytes(c.expected));
    for (const SpanPlan& plan : SPAN_PLANS)
      EXPECT_EQ(hex_bytes(convert_in_spans(c.input, c.source, c.target, plan)), hex_bytes(c.expected));
  }
}

// Random text rich in forms: defined and undefined, whole and cut, among
// pairs, digits, tildes, passages, zero bytes and line ends.
std::string random_form_text(std::mt19937& rng) {
  static const std::string pieces[] = {"~", "~{", "~}", "\n", "\0"s, "a", "7", "\xB0\xA1", "\x81", "\x80",
                                       "\xBD\x9B", "\x85\x30", "\xFF\x30", "\xFE\x39\xFE\x39", "\x84\x31\xA4\x39",
                                       "\x84\x31\xA5\x30", "\xE3\x32\x9A\x35", "\xE3\x32\x9A\x36"};
  std::uniform_int_distribution<size_t> piece_of(0, std::size(pieces) + 3);
  std::uniform_int_distribution<uint32_t> bmp(0, BMP_FORMS - 1);
  std::uniform_int_distribution<uint32_t> supplementary(0, SUPPLEMENTARY_FORMS - 1);
  std::uniform_int_distribution<int> length_of(0, 3000);
  std::string text;
  for (int length = length_of(rng); static_cast<int>(text.size()) < length;) {
    size_t pick = piece_of(rng);
    if (pick < std::size(pieces))
      text += pieces[pick];
    else if (pick == std::size(pieces))
      text += four_byte_form(FIRST_SUPPLEMENTARY_FORM + supplementary(rng));
    else
      text += four_byte_form(bmp(rng)).substr(0, pick - std::size(pieces));
  }
  return text;
}

// Also given convert_output_bound's room, one call reads a whole span
// whatever the state the span before it left, bytes held for a form too.
TEST(ConvertForms, AgreeWithModelOnRandomText) {
  std::mt19937 rng(18030);
  std::uniform_int_distribution<size_t> span_of(0, 40);
  int failures = 0;
  for (int round = 0; round < 300 && failures < 3; ++round) {
    std::string input = random_form_text(rng);
    std::string disagreement = first_disagreement(input, SPAN_PLANS);
    if (!disagreement.empty() && ++failures) ADD_FAILURE() << disagreement << "\ninput " << hex_bytes(input);
    for (const Direction& d : DIRECTIONS) {
      ConverterState state = converter_start(d.source, d.target);
      std::string out;
      for (size_t at = 0;;) {
        size_t span = std::min(span_of(rng), input.size() - at);
        bool last = at + span == input.size();
        std::vector<char> room(convert_output_bound(state, span));
        CoderProgress progress = convert_bytes(state, input.data() + at, span, room.data(), room.size(), last);
        ASSERT_EQ(progress.result, CoderResult::INPUT_EMPTY);
        out.append(room.data(), progress.written);
        at += span;
        if (last) break;
      }
      ASSERT_EQ(hex_bytes(out), hex_bytes(joined(model_convert(input, {d.source, d.target}))));
    }
  }
}

// A form, or two or three back to back, at every place of the first two
// blocks and spans of both paths (16-byte and 32-byte blocks, taken two at
// a time), in text of single bytes, of GB2312 characters, of characters
// beyond GB2312 and of both mixed, cut into spans at each of the form's
// bytes: a form of the plane, one beyond it, one past the plane's last,
// one cut by a zero byte, and four zero bytes (as no form, where none was
// read before).
TEST(ConvertForms, AtEveryPlaceOfTwoBlocks) {
  using namespace std::string_literals;
  const std::string plane = "\x81\x36\xA6\x31", last_of_plane = "\x84\x31\xA4\x39";
  const std::string forms[] = {plane,
                               plane + plane,
                               plane + last_of_plane + "\x82\x30\x81\x30",
                               "\x90\x30\x81\x30",
                               "\x84\x31\xA5\x30",
                               plane + "\xE3\x32\x9A\x35" + plane,
                               "\x81\x36\0\x31"s,
                               "\0\0\0\0"s};
  const std::string fills[] = {"a", "\xB0\xA1", "\xBD\x9B", "a\xB0\xA1"};
  constexpr size_t LENGTH = 200;
  int failures = 0;
  for (const std::string& fill : fills)
    for (size_t at = 0; at < 2 * 64 + 8; ++at)
      for (const std::string& form : forms) {
        std::string input;
        while (input.size() < LENGTH) input += fill;
        input.replace(at, form.size(), form);
        const SpanPlan plans[] = {{}, {{at + 1}, CONVERT_MIN_ROOM}, {{at + 2, 1}, 4096}, {{at + 3}, 100}};
        std::string disagreement = first_disagreement(input, plans);
        if (!disagreement.empty() && ++failures < 5)
          ADD_FAILURE() << "fill " << hex_bytes(fill) << " at " << at << " form " << hex_bytes(form) << " "
                        << disagreement;
      }
  EXPECT_EQ(failures, 0);
}

// GB text to HZ: blocks of GB2312 characters (the box's corners among
// them) with one pair outside the box at each place, each its own
// exchange: beyond GBK's trails, leads above 0xF7, below 0xA1, a trail
// 0xFF, a trail below 0xA1.
TEST(ConvertHzOutput, OnePairOutsideTheBox) {
  const DbcsCode outside[] = {0xBD9B, 0xF8A1, 0xFEFE, 0xA0A1, 0xB0FF, 0xB040, 0xA1A0};
  const std::string fill = "\xB0\xA1\xA1\xA1\xF7\xFE\xD6\xD0";
  for (DbcsCode code : outside)
    for (size_t at = 0; at < 2 * 64; at += 2) {
      std::string input;
      while (input.size() < 2 * 64 + 16) input += fill;
      input.replace(at, 2, code_bytes(code));
      std::string expected = joined(model_convert(input, {ENC_GB, ENC_HZ}));
      // Every other pair is written as it is, in one run.
      std::string around = convert(input.substr(0, at) + input.substr(at + 2), ENC_GB, ENC_HZ, nullptr);
      ASSERT_EQ(expected.substr(0, at + 2) + expected.substr(at + 4), around) << hex_bytes(code_bytes(code));
      for (const SpanPlan& plan : SPAN_PLANS)
        ASSERT_EQ(hex_bytes(convert(input, ENC_GB, ENC_HZ, nullptr, plan)), hex_bytes(expected))
            << hex_bytes(code_bytes(code)) << " at " << at << ", spans of " << plan.span_sizes[0];
    }
}

// The seeds of the fuzz target, through the six conversions.
TEST(ConvertModel, AgreesOnFuzzSeeds) {
  std::filesystem::path folder = std::filesystem::path(HANSWAP_SOURCE_DIR) / "fuzz" / "corpus" / "fuzz_convert";
  int seeds = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::string input = read_file(entry.path().string());
    EXPECT_EQ(first_disagreement(input, SPAN_PLANS), "") << entry.path().filename();
    ++seeds;
  }
  EXPECT_GT(seeds, 30);
}

// ---- HZ output is valid HZ and reads back --------------------------------

// The bytes around a position, for a failure message.
std::string near(const std::string& bytes, size_t at) {
  size_t from = at < 12 ? 0 : at - 12;
  return bytes.substr(from, 24);
}

// GB2312 text without "~{", with tildes everywhere: its HZ is valid HZ and
// HZ to GB gives the text back; BIG5 text's HZ reads back as BIG5 to GB.
TEST(ConvertHzOutput, ValidAndReadsBackWithTildes) {
  std::mt19937 rng(1843);
  for (int round = 0; round < 300; ++round) {
    std::string gb = random_gb_text(rng, round % 10 == 0 ? 3000 : 200);
    std::string hz = convert(gb, ENC_GB, ENC_HZ, nullptr);
    size_t fault = model_hz_fault(hz);
    ASSERT_EQ(fault, std::string::npos) << "HZ from GB breaks at " << hex_bytes(near(hz, fault));
    ASSERT_EQ(hex_bytes(convert(hz, ENC_HZ, ENC_GB, nullptr)), hex_bytes(gb));

    std::string big5 = convert(gb, ENC_GB, ENC_BIG5, gb_to_big5);
    std::string hz_of_big5 = convert(big5, ENC_BIG5, ENC_HZ, big5_to_gb);
    fault = model_hz_fault(hz_of_big5);
    ASSERT_EQ(fault, std::string::npos) << "HZ from BIG5 breaks at " << hex_bytes(near(hz_of_big5, fault));
    ASSERT_EQ(hex_bytes(convert(hz_of_big5, ENC_HZ, ENC_GB, nullptr)), hex_bytes(convert(big5, ENC_BIG5, ENC_GB, big5_to_gb)));
  }
}

// ---- The output buffer bound ---------------------------------------------

// The most output any piece of PIECE_SIZE bytes can produce from any state
// the direction can be in, found by trying every class of byte at every step.
size_t most_output_per_piece(const ModelArgs& args, const std::vector<ModelState>& starts) {
  const int classes[] = {'~', '{', '}', '\n', 'a', 0x80, 0xB0};
  auto key = [](const ModelState& s) { return std::to_string(static_cast<int>(s.place)) + s.held; };
  // best[k] maps a state to the most output of k more bytes from it.
  std::map<std::string, ModelState> states;
  for (const ModelState& s : starts) states[key(s)] = s;
  // Every state reachable from the starts, so that the table is closed.
  for (bool grew = true; grew;) {
    grew = false;
    for (auto [k, s] : std::map<std::string, ModelState>(states))
      for (int b : classes) {
        ModelState next = s;
        model_step(next, b, args);
        grew |= states.emplace(key(next), next).second;
      }
  }
  std::map<std::string, size_t> best;
  for (auto& [k, s] : states) best[k] = 0;
  for (size_t length = 1; length <= PIECE_SIZE; ++length) {
    std::map<std::string, size_t> longer;
    for (auto& [k, s] : states) {
      size_t most = 0;
      for (int b : classes) {
        ModelState next = s;
        size_t produced = model_step(next, b, args).size();
        most = std::max(most, produced + best[key(next)]);
      }
      longer[k] = most;
    }
    best = longer;
  }
  size_t most = 0;
  for (const ModelState& s : starts) most = std::max(most, best[key(s)]);
  return most;
}

TEST(ConvertBound, NoPieceExceedsTheOutputBuffer) {
  const ModelState lead{ModelPlace::TEXT, "\xB0"};
  const ModelState tilde{ModelPlace::TEXT, "~"};
  std::vector<ModelState> decoder_starts;
  for (ModelPlace place : {ModelPlace::TEXT, ModelPlace::PASSAGE})
    for (ModelState s : {ModelState{}, lead, tilde}) {
      s.place = place;
      decoder_starts.push_back(s);
    }
  std::vector<ModelState> encoder_starts;
  for (ModelPlace place : {ModelPlace::TEXT, ModelPlace::RUN, ModelPlace::COPIED})
    for (ModelState s : {ModelState{}, tilde}) {
      s.place = place;
      encoder_starts.push_back(s);
    }
  encoder_starts.push_back({ModelPlace::RUN, "\xB0"});

  EXPECT_EQ(most_output_per_piece({ENC_HZ, ENC_GB, nullptr}, decoder_starts), DECODER_PIECE_BOUND);
  EXPECT_EQ(most_output_per_piece({ENC_GB, ENC_BIG5, gb_to_big5}, decoder_starts),
            DECODER_PIECE_BOUND);
  EXPECT_EQ(most_output_per_piece({ENC_GB, ENC_HZ, nullptr}, encoder_starts), ENCODER_PIECE_BOUND);
}

TEST(ConvertBound, CostliestPiecesStayWithinBound) {
  struct Costly {
    const char* name;
    std::string input;
    EncodingType source, target;
    CodeMapper mapper;
    size_t largest_write;
  };
  const std::string triple = "\xB0\xA1" "x";
  const Costly cases[] = {
      {"lead second single", repeat(triple, 2000), ENC_GB, ENC_HZ, nullptr, 2387},
      // The first piece leaves a tilde pending in run mode.
      {"tilde pending in a run", a_run(1020) + "\xB0\xA1~" + "x" + repeat(triple, 340) + "\xB0\xA1",
       ENC_GB, ENC_HZ, nullptr, 2389},
      // Each tilde between two characters closes the run and opens another.
      {"character tilde", a_run(1020) + "\xB0\xA1~" + "\xB0\xA1" + repeat("~\xB0\xA1", 340) + "x",
       ENC_GB, ENC_HZ, nullptr, ENCODER_PIECE_BOUND},
      {"mapped big5 triples", repeat("\xA4\xA4 ", 1000), ENC_BIG5, ENC_HZ, next_code, 2387},
      // The first piece leaves a lead byte pending; every byte after it
      // gives one.
      {"lead pending into plain bytes", a_run(1022) + "\xB0\xA1" + a_run(1022), ENC_GB, ENC_BIG5,
       gb_to_big5, DECODER_PIECE_BOUND},
      {"tilde pending into tilde pairs", a_run(1022) + "~" + repeat("~", 1022) + "a", ENC_GB,
       ENC_BIG5, gb_to_big5, DECODER_PIECE_BOUND},
  };
  for (const Costly& c : cases) {
    SCOPED_TRACE(c.name);
    Writes writes = model_convert(c.input, args_of(c.source, c.target, c.mapper));
    size_t bound = c.target == ENC_HZ ? ENCODER_PIECE_BOUND : DECODER_PIECE_BOUND;
    size_t largest = 0;
    for (const std::string& w : writes) largest = std::max(largest, w.size());
    EXPECT_LE(largest, bound);
    EXPECT_EQ(largest, c.largest_write);
    // The converter, given the least room at every call, stays within it
    // (a store past it shows in a sanitizer build) and gives the same bytes.
    for (const SpanPlan& plan : SPAN_PLANS)
      EXPECT_EQ(convert(c.input, c.source, c.target, c.mapper, plan), joined(writes));
  }
}

}  // namespace
