// Detection by content over spans of delivered bytes (CR LF already turned
// into LF), so every case is about the detector alone. How far it reads is
// counted in the pieces of at most 1023 bytes that it looks at.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/detect.h"
#include "tests/engine_spans.h"
#include "tests/text_reference.h"

using namespace std::string_literals;

namespace {

constexpr int ANY_LINE_COUNT = -1;

struct DetectResult {
  EncodingType encoding;
  int lines_read;
};

// The outcome in one span, checked to be the same in spans of every size.
DetectResult detect(const std::string& delivered) {
  DetectOutcome whole = detect_in_spans(delivered);
  for (size_t span : {1, 2, 15, 16, 17, 1023, 1024}) {
    DetectOutcome cut = detect_in_spans(delivered, span);
    EXPECT_EQ(cut.encoding, whole.encoding) << "spans of " << span;
    EXPECT_EQ(pieces_reached(delivered, cut.taken), pieces_reached(delivered, whole.taken)) << "spans of " << span;
  }
  return {whole.encoding, pieces_reached(delivered, whole.taken)};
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
// one of a piece of at most 1,023 bytes.
const std::string FILL_TO_1022 = std::string(1022, 'a');

struct DetectCase {
  const char* name;
  std::string delivered;
  EncodingType expected;
  int lines_read;  // ANY_LINE_COUNT where it does not matter
};

void PrintTo(const DetectCase& c, std::ostream* os) { *os << c.name; }

class Detect : public testing::TestWithParam<DetectCase> {};

TEST_P(Detect, Decides) {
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

    // UTF-8 and UTF-16 are plain text. A byte order mark decides on the
    // first line.
    {"Utf8Chinese", "\xE4\xB8\xAD\xE6\x96\x87\xE6\xB5\x8B\xE8\xAF\x95\xEF\xBC\x9A\n", ENC_UTF8, 1},  // 中文测试：
    {"Utf8OneTwoByteSequence", "caf\xC3\xA9 au lait\n", ENC_UTF8, 1},
    {"Utf8FourByteSequence", "smile \xF0\x9F\x98\x80\n", ENC_UTF8, 1},
    {"Utf8LargestCodePoint", "\xF4\x8F\xBF\xBF\n", ENC_UTF8, 1},
    {"Utf8ByteOrderMarkAscii", "\xEF\xBB\xBFplain\nmore\n", ENC_UTF8, 1},
    {"Utf8ByteOrderMarkAlone", "\xEF\xBB\xBF", ENC_UTF8, 1},
    {"Utf8ByteOrderMarkBeforeShift", "\xEF\xBB\xBF~{<!~}\n", ENC_UTF8, 1},
    {"Utf16LittleEndianWithMark", "\xFF\xFE\x2D\x4E\x87\x65\n\0"s, ENC_PLAIN, 1},  // 中文
    {"Utf16BigEndianWithMark", "\xFE\xFF\x4E\x2D\x65\x87\0\n"s, ENC_PLAIN, 1},
    // Without a mark, UTF-16 is decided as before: its zero bytes hide the
    // rest of each line.
    {"Utf16LittleEndianWithoutMark", "\x2D\x4E\x87\x65\n\0"s, ENC_BIG5, 2},
    {"Utf16AsciiWithoutMark", "a\0b\0\n\0"s, ENC_PLAIN, 2},
    // The UTF-8 test comes first, and reads no more than detection does.
    {"Utf8HoldingShift", "\xE4\xB8\xAD ~{ \xE6\x96\x87\nrest\n", ENC_UTF8, 1},
    {"Utf8AfterShiftLineIsNotRead", "~{ quoted\n\xE4\xB8\xAD\n", ENC_HZ, 1},
    {"Utf8BeforeShiftLine", "\xE4\xB8\xAD\nsay ~}\n", ENC_UTF8, 2},
    {"Utf8PastLeadLimitIsNotRead",
     repeat("\xE4\xB8\xAD", 200) + "\n" + GB_WORD + "\n", ENC_UTF8, 1},
    {"Utf8SequenceAcrossPieces", FILL_TO_1022 + "\xE4" + "\xB8\xAD\n", ENC_UTF8, 2},
    // A sequence cut by the end of the input counts if it can still be
    // well-formed, but only a complete one makes the text UTF-8.
    {"Utf8CutAtEnd", "\xE4\xB8\xAD\xE6\x96", ENC_UTF8, 1},
    {"Utf8CutAtEndOnly", "abc\xE4\xB8", ENC_GB, 1},
    {"Utf8CutAtEndSurrogate", "\xE4\xB8\xAD\xED\xA0", ENC_GB, 1},
    {"Utf8CutAtEndOverlong", "\xE4\xB8\xAD\xE0\x80", ENC_GB, 1},
    {"Utf8CutByLineEnd", "\xE4\xB8\xAD\xE6\x96\n\x87\n", ENC_GB, 2},
    // Not well-formed: decided as before.
    {"OverlongTwoBytes", "\xC0\xAF\n", ENC_GB, 1},
    {"OverlongThreeBytes", "\xE0\x80\xAF\n", ENC_BIG5, 1},
    {"Surrogate", "\xED\xA0\x80\n", ENC_BIG5, 1},
    {"AboveLargestCodePoint", "\xF4\x90\x80\x80\n", ENC_BIG5, 1},
    {"LeadF5", "\xF5\x80\x80\x80\n", ENC_BIG5, 1},
    {"ContinuationAlone", "\xE4\xB8\xAD\x80\n", ENC_BIG5, 1},
    // GB2312 and BIG5 that begin like UTF-8: the first bytes may even form
    // a UTF-8 sequence, but the text soon breaks the rules.
    {"GbStartingWithTwoByteLead", "\xC4\xE3\xBA\xC3\n", ENC_GB, 1},                 // 你好
    {"GbStartingWithThreeByteSequence", "\xE4\xB8\xB0\xA1\n", ENC_GB, 1},          // 涓 啊
    {"GbStartingWithFourByteSequence", "\xF0\xA1\xB0\xA1\xC4\xE3\n", ENC_GB, 1},
    {"Big5StartingWithTwoByteSequence", "\xC2\xA1\xA4\x40\n", ENC_BIG5, 1},
    {"Big5StartingWithThreeByteLead", "\xE4\x40\xA4\x40\n", ENC_BIG5, 1},
};

INSTANTIATE_TEST_SUITE_P(, Detect, testing::ValuesIn(DETECT_CASES),
                         [](const testing::TestParamInfo<DetectCase>& case_info) {
                           return std::string(case_info.param.name);
                         });

// ---- Real text: GB2312 and BIG5 are practically never well-formed UTF-8 ----

// A file of the source tree as a text input delivers it: CR LF as LF, and
// nothing from the first 0x1A on.
std::string delivered_file(const std::string& relative_path) {
  std::ifstream in(std::string(HANSWAP_SOURCE_DIR) + "/" + relative_path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  std::string raw = bytes.str();
  EXPECT_FALSE(raw.empty()) << relative_path;
  return reference_delivered(raw);
}

bool has_high_byte(const std::string& bytes) {
  for (unsigned char b : bytes)
    if (b >= 0x80) return true;
  return false;
}

// Each 1 KiB piece, cut wherever it falls (also inside a character), is
// decided as before: a piece with a byte at or above 0x80 never becomes
// plain text.
void expect_pieces_not_plain(const std::string& text, const std::string& what) {
  for (size_t at = 0; at < text.size(); at += 1024) {
    std::string piece = text.substr(at, 1024);
    if (has_high_byte(piece)) {
      EXPECT_NE(detect(piece).encoding, ENC_PLAIN) << what << " piece at " << at;
    }
  }
}

TEST(DetectRealText, GbBig5SamplesWholeAndInPieces) {
  const struct {
    const char* path;
    EncodingType expected;
  } samples[] = {
      {"examples/letter.gb", ENC_GB},   {"examples/memo", ENC_GB},
      {"examples/notice.b5", ENC_BIG5}, {"tests/data/poems.gb", ENC_GB},
      {"tests/data/poems.b5", ENC_BIG5},
  };
  for (const auto& sample : samples) {
    std::string text = delivered_file(sample.path);
    EXPECT_EQ(detect(text).encoding, sample.expected) << sample.path;
    expect_pieces_not_plain(text, sample.path);
  }
}

// Text made as the benchmark corpus is: lines of hanzi runs, full-width
// punctuation and ASCII words.
std::string generated_text(std::mt19937& rng, bool big5, size_t size) {
  std::uniform_int_distribution<int> percent(0, 99), run(2, 12), width(20, 70);
  std::uniform_int_distribution<int> gb_lead(0xB0, 0xF7), gb_trail(0xA1, 0xFE);
  std::uniform_int_distribution<int> big5_lead(0xA4, 0xC5), big5_trail(0, 156);
  const char* const gb_punctuation[] = {"\xA3\xAC", "\xA1\xA3", "\xA1\xA2", "\xA3\xBA", "\xA1\xB6"};
  const char* const big5_punctuation[] = {"\xA1\x41", "\xA1\x43", "\xA1\x42", "\xA1\x47", "\xA1\x5D"};
  const char* const words[] = {" hanswap ", " news ", " 2026 ", " GB2312 ", " mail "};
  std::string text;
  while (text.size() < size) {
    for (int left = width(rng); left > 0;) {
      int kind = percent(rng);
      if (kind < 75) {
        for (int n = run(rng); n > 0; --n, --left) {
          if (big5) {
            int trail = big5_trail(rng);
            text += static_cast<char>(big5_lead(rng));
            text += static_cast<char>(trail < 63 ? 0x40 + trail : 0xA1 + trail - 63);
          } else {
            int lead = gb_lead(rng), trail = gb_trail(rng);
            if (lead == 0xD7 && trail >= 0xFA) trail -= 0x10;
            text += static_cast<char>(lead);
            text += static_cast<char>(trail);
          }
        }
      } else if (kind < 90) {
        text += (big5 ? big5_punctuation : gb_punctuation)[percent(rng) % 5];
        left -= 1;
      } else {
        text += words[percent(rng) % 5];
        left -= 3;
      }
    }
    text += '\n';
  }
  return text;
}

TEST(DetectRealText, GeneratedCorpusInPiecesAsBefore) {
  std::mt19937 rng(2026);
  std::string gb = generated_text(rng, false, 512 * 1024);
  std::string big5 = generated_text(rng, true, 512 * 1024);
  EXPECT_EQ(detect(gb).encoding, ENC_GB);
  EXPECT_EQ(detect(big5).encoding, ENC_BIG5);
  expect_pieces_not_plain(gb, "generated GB2312");
  expect_pieces_not_plain(big5, "generated BIG5");
}

TEST(DetectRealText, Utf8TextIsUtf8) {
  EXPECT_EQ(detect(delivered_file("tests/data/poems.utf8")).encoding, ENC_UTF8);
}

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

TEST(DetectReading, TakesNoBytesPastThoseItDecidesOn) {
  // Given the bytes after a first line, it decides on the "~}" of the
  // third line and leaves the line after it untaken.
  std::string rest = GB_WORD + "\n~}\nafter\n";
  DetectOutcome outcome = detect_in_spans(rest);
  EXPECT_EQ(outcome.encoding, ENC_HZ);
  EXPECT_EQ(outcome.taken, rest.size() - std::string("after\n").size());
}

}  // namespace
