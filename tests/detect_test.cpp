// Detection by content over in-memory inputs. The bytes given are those
// read_text_line delivers (CR LF already turned into LF), so every case is
// about the detector alone.
#include <gtest/gtest.h>

#include <string>

#include "engine/detect.h"
#include "tests/memory_text_file.h"

using namespace std::string_literals;

namespace {

constexpr int ANY_LINE_COUNT = -1;

struct DetectResult {
  EncodingType encoding;
  int lines_read;
};

DetectResult detect(const std::string& delivered) {
  TextFile* input = memory_input(delivered);
  EncodingType encoding = detect_encoding(input);
  int lines = memory_lines_read(input);
  memory_free(input);
  return {encoding, lines};
}

std::string repeat(const std::string& piece, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += piece;
  return all;
}

// GB2312 characters (both bytes 0xA1 or above): 啊阿埃挨.
const std::string GB_WORD = "\xB0\xA1\xB0\xA2\xB0\xA3\xB0\xA4";
// BIG5 characters with trail bytes below 0xA1: 一乙丁七.
const std::string BIG5_WORD = "\xA4\x40\xA4\x41\xA4\x42\xA4\x43";
const std::string GB_SPACE = "\xA1\xA1";
const std::string BIG5_SPACE = "\xA1\x40";

// Fills a piece so that the next byte is the 1,023rd of the line, the last
// one read_text_line stores in a 1,024-byte buffer.
const std::string FILL_TO_1022 = std::string(1022, 'a');

struct DetectCase {
  const char* name;
  std::string delivered;
  EncodingType expected;
  int lines_read;  // ANY_LINE_COUNT where it does not matter
};

void PrintTo(const DetectCase& c, std::ostream* os) { *os << c.name; }

class DetectTable : public testing::TestWithParam<DetectCase> {};

TEST_P(DetectTable, DecidesAndStopsWhereExpected) {
  const DetectCase& c = GetParam();
  DetectResult result = detect(c.delivered);
  EXPECT_EQ(result.encoding, c.expected);
  if (c.lines_read != ANY_LINE_COUNT) {
    EXPECT_EQ(result.lines_read, c.lines_read);
  }
}

const DetectCase DETECT_CASES[] = {
    // Nothing to convert: read to the end.
    {"Empty", "", ENC_PLAIN, 0},
    {"AsciiOnly", "plain text\nwith ~ tildes ~~ and { braces }\n~\n{\n", ENC_PLAIN, 4},
    {"HighestAsciiIsNoLead", "\x7F\x40\x7F\n", ENC_PLAIN, 1},

    // Shift sequences.
    {"CloseShiftAloneOnThirdLine", "first\n" + GB_WORD + "\n~}\nfourth\n", ENC_HZ, 3},
    {"OpenShiftAfterTilde", "a ~~{ b\nrest\n", ENC_HZ, 1},
    {"ShiftQuotedInGbText", GB_WORD + " type ~{ to start HZ\n" + GB_WORD + "\n", ENC_HZ, 1},
    {"ShiftAtEndOfFullPiece", std::string(1021, 'a') + "~{" + "\nrest\n", ENC_HZ, 1},
    {"OpenShiftSplitOverPieces", FILL_TO_1022 + "~" + "{\n", ENC_PLAIN, 2},
    {"CloseShiftSplitOverPieces", FILL_TO_1022 + "~" + "}\n" + GB_WORD + "\n", ENC_GB, 3},

    // The lead count: the line that takes it above 256 is the last one read.
    {"ThreeHundredLeadsThenShift", repeat("\xA4\x40", 300) + "\n~{\n", ENC_BIG5, 1},
    {"ThreeHundredHighBytesAre150Leads", repeat("\xB0\xA1", 150) + "\n~{\n", ENC_HZ, 2},
    {"Exactly256LeadsKeepsReading", repeat("\xB0\xA1", 256) + "\n~{\n", ENC_HZ, 2},
    {"OneLeadPast256StopsAfterItsLine",
     repeat("\xB0\xA1", 256) + "\n" + "\xB0\xA1" + "~{\n" + "~{\n", ENC_HZ, 2},
    {"LinePassing256IsReadToItsEnd",
     repeat("\xB0\xA1", 255) + "\n" + repeat("\xB0\xA1", 200) + "\n~}\n", ENC_GB, 2},
    {"CountStopsBeforeLateBig5", repeat("\xB0\xA1", 257) + "\n" + BIG5_WORD + "\n", ENC_GB, 1},

    // GB against BIG5 by the trail bytes and the two ideographic spaces.
    {"GbWithItsSpaces", GB_WORD + GB_SPACE + GB_WORD + "\n" + GB_SPACE + "\n", ENC_GB, 2},
    {"Big5WithLowTrails", BIG5_WORD + " and " + BIG5_WORD + "\n", ENC_BIG5, 1},
    {"TwoBig5SpacesOneGbSpace", BIG5_WORD + BIG5_SPACE + BIG5_SPACE + GB_SPACE + "\n", ENC_BIG5,
     1},
    {"OneBig5SpaceTwoGbSpaces", BIG5_WORD + BIG5_SPACE + GB_SPACE + GB_SPACE + "\n", ENC_GB, 1},
    {"EqualSpacesGiveBig5", BIG5_WORD + BIG5_SPACE + GB_SPACE + "\n", ENC_BIG5, 1},
    {"Trail3FIsNotLow", "\xB0\x3F\n", ENC_GB, 1},
    {"Trail40IsLow", "\xB0\x40\n", ENC_BIG5, 1},
    {"TrailA0IsLow", "\xB0\xA0\n", ENC_BIG5, 1},
    {"TrailA1IsNotLow", "\xB0\xA1\n", ENC_GB, 1},
    {"Lead80CountsAsLead", "\x80\x40\n", ENC_BIG5, 1},
    {"AsciiLetterAsTrailIsLow", "x\xB0y\n", ENC_BIG5, 1},

    // Pairs at line ends and at the end of the input.
    {"HighByteBeforeLineFeed", "text\xB0\nmore text\n", ENC_GB, 2},
    // The LF is the trail, so "@" on the next line starts outside a pair.
    {"LineFeedTrailEndsPair", "\xB0\n@\n", ENC_GB, 2},
    {"LoneLastHighByte", "text\xB0", ENC_GB, 1},
    // The lead is the 1,023rd byte; its trail is the first byte of the next
    // piece, so "@" after it is plain text, not a low trail.
    {"LeadEndsFullPiece", FILL_TO_1022 + "\xB0" + "\xA1@\n", ENC_GB, 2},
    {"LeadEndsFullPieceLowTrail", FILL_TO_1022 + "\xA4" + "\x40\n", ENC_BIG5, 2},

    // A zero byte ends what both searches see of a line.
    {"ZeroHidesShift", "abc\0~{\n"s + "rest\n", ENC_PLAIN, 2},
    {"ZeroHidesLeads", "abc\0\xB0\xA1\n"s, ENC_PLAIN, 1},
    // The lead before the zero takes "@" on the next line as its trail.
    {"PairGoesOnPastZero", "ab\xB0\0\xA1\xA1\n@\n"s, ENC_BIG5, 2},
};

INSTANTIATE_TEST_SUITE_P(Cases, DetectTable, testing::ValuesIn(DETECT_CASES),
                         [](const testing::TestParamInfo<DetectCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(DetectReading, LargeGbTextReadsOnlyItsFirstLines) {
  // 40 characters a line: the lead count passes 256 on line 7.
  std::string line = repeat(GB_WORD, 10) + "\n";
  DetectResult result = detect(repeat(line, 10000));
  EXPECT_EQ(result.encoding, ENC_GB);
  EXPECT_EQ(result.lines_read, 7);
}

TEST(DetectReading, LargePlainTextIsReadToItsEnd) {
  DetectResult result = detect(repeat("an ASCII line of text\n", 10000));
  EXPECT_EQ(result.encoding, ENC_PLAIN);
  EXPECT_EQ(result.lines_read, 10000);
}

TEST(DetectReading, StartsAtTheCurrentPositionAndLeavesItAfterTheLastLineRead) {
  TextFile* input = memory_input("~{ skipped\n" + GB_WORD + "\n~}\nafter\n");
  char line[1024];
  ASSERT_NE(read_text_line(line, sizeof line, input), nullptr);
  EXPECT_EQ(detect_encoding(input), ENC_HZ);
  ASSERT_NE(read_text_line(line, sizeof line, input), nullptr);
  EXPECT_STREQ(line, "after\n");
  memory_free(input);
}

}  // namespace
