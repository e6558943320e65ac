// End-to-end runs of the binary on inputs whose name gives no encoding, so
// that their content decides: the output's name, the skip of plain text, and
// a conversion that starts again at the input's first byte after detection.
// Mapped characters are computed through the code tables themselves, so the
// expectations hold whatever the tables map.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "engine/code_tables.h"
#include "tests/test_support.h"

using namespace std::string_literals;

namespace {

std::string code_bytes(DbcsCode code) {
  return {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
}

std::string as_big5(DbcsCode gb_code) { return code_bytes(gb_to_big5(gb_code)); }
std::string as_gb(DbcsCode big5_code) { return code_bytes(big5_to_gb(big5_code)); }

std::set<std::string> names_in(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.insert(entry.path().filename().string());
  return names;
}

// GB2312 啊阿, BIG5 一乙 (trail bytes below 0xA1), and HZ <! =! (GB2312
// 0xBCA1 0xBDA1 in seven-bit form).
const std::string GB_CHARS = "\xB0\xA1\xB0\xA2";
const std::string BIG5_CHARS = "\xA4\x40\xA4\x41";

struct NamedByContentCase {
  const char* test_name;
  std::string input_name;
  std::string content;
  std::string output_name;
  std::string expected_output;
};

void PrintTo(const NamedByContentCase& c, std::ostream* os) { *os << c.test_name; }

class NamedByContent : public testing::TestWithParam<NamedByContentCase> {};

TEST_P(NamedByContent, OutputName) {
  const NamedByContentCase& c = GetParam();
  TempDir dir;
  write_file(dir.file(c.input_name), c.content);

  RunResult r = run_hanswap({c.input_name}, {.cwd = dir.path});

  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, crlf("Converting " + c.input_name + " to " + c.output_name + "...\n"));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(names_in(dir.path), (std::set<std::string>{c.input_name, c.output_name}));
  EXPECT_EQ(read_file(dir.file(c.output_name)), c.expected_output);
}

const NamedByContentCase NAMED_BY_CONTENT_CASES[] = {
    {"GbReadme", "README", "Read me " + GB_CHARS + "\r\nnext\r\n", "README.b5",
     crlf("Read me " + as_big5(0xB0A1) + as_big5(0xB0A2) + "\nnext\n")},
    {"Big5Readme", "README", "Read me " + BIG5_CHARS + "\nnext\n", "README.gb",
     crlf("Read me " + as_gb(0xA440) + as_gb(0xA441) + "\nnext\n")},
    {"DotLastEmptyExtension", "notes.", GB_CHARS + " notes\n", "notes.b5",
     crlf(as_big5(0xB0A1) + as_big5(0xB0A2) + " notes\n")},
    {"LeadingDotNoExtension", ".gb", GB_CHARS + "\n", ".gb.b5",
     crlf(as_big5(0xB0A1) + as_big5(0xB0A2) + "\n")},
    // HZ without an encoding option goes to BIG5, as its name says.
    {"HzLetter", "letter.txt", "Dear ~{<!=!~},\r\n~~ yours\r\n", "letter.b5",
     crlf("Dear " + as_big5(0xBCA1) + as_big5(0xBDA1) + ",\n~ yours\n")},
};

INSTANTIATE_TEST_SUITE_P(, NamedByContent, testing::ValuesIn(NAMED_BY_CONTENT_CASES),
                         [](const testing::TestParamInfo<NamedByContentCase>& case_info) {
                           return std::string(case_info.param.test_name);
                         });

TEST(DetectSkip, NothingToConvertGivesNoOutput) {
  struct Case {
    std::string name;
    std::string content;
  };
  const Case cases[] = {
      {"plain.txt", "ASCII only, with ~ and { and } but no shift\r\n~\r\n{\r\n"},
      {"empty", ""},
      // A zero byte hides the rest of its line from detection.
      {"hidden", "text\0~{\xB0\xA1\n"s},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("in"));
    write_file(dir.file("in/" + c.name), c.content);

    RunResult r = run_hanswap({"in/" + c.name}, {.cwd = dir.path});

    EXPECT_EQ(r.status, 0) << c.name;
    // The bare name, without the directory of the pattern.
    EXPECT_EQ(r.out, "Same type or non-encoded input, skipping " + c.name + "\r\n") << c.name;
    EXPECT_EQ(r.err, "") << c.name;
    EXPECT_EQ(names_in(dir.path), std::set<std::string>{"in"}) << c.name;
    EXPECT_EQ(names_in(dir.file("in")), std::set<std::string>{c.name}) << c.name;
  }
}

// A folder of files without an encoding in their names: GB, BIG5 and HZ are
// converted; UTF-8 (with or without a byte order mark, also holding "~{"),
// UTF-16 with a byte order mark and ASCII are skipped and get no output.
TEST(DetectSkip, Utf8AndUtf16AreLeftAlone) {
  TempDir dir;
  const std::string utf8 = "\xE4\xB8\xAD\xE6\x96\x87\xE6\xB5\x8B\xE8\xAF\x95\xEF\xBC\x9A"
                           "\xE7\xAE\x80\xE4\xBD\x93\xE5\xAD\x97\xE3\x80\x82\n";  // 中文测试：简体字。
  const std::string man_page = ".TH CAT 1 2022\xE5\xB9\xB4\x39\xE6\x9C\x88 \"GNU coreutils 9.1\" "
                               "\xE7\x94\xA8\xE6\x88\xB7\xE5\x91\xBD\xE4\xBB\xA4\r\n";  // 年9月 用户命令
  const struct {
    std::string name, content;
  } files[] = {
      {"a_gb", "GB " + GB_CHARS + "\r\n"},
      {"b_big5", "BIG5 " + BIG5_CHARS + "\r\n"},
      {"c_hz", "HZ ~{<!=!~}\r\n"},
      {"d_utf8", utf8},
      {"e_utf8_man_page", man_page + "type ~{ to start HZ\r\n"},
      {"f_utf8_with_mark", "\xEF\xBB\xBF" + utf8},
      {"g_utf16_with_mark", "\xFF\xFE\x2D\x4E\x87\x65\r\0\n\0"s},
      {"h_ascii", "ASCII only\r\n"},
  };
  std::set<std::string> inputs;
  for (const auto& file : files) {
    write_file(dir.file(file.name), file.content);
    inputs.insert(file.name);
  }

  RunResult r = run_hanswap({"*"}, {.cwd = dir.path});

  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, crlf("Converting a_gb to a_gb.b5...\n"
                        "Converting b_big5 to b_big5.gb...\n"
                        "Converting c_hz to c_hz.b5...\n"
                        "Same type or non-encoded input, skipping d_utf8\n"
                        "Same type or non-encoded input, skipping e_utf8_man_page\n"
                        "Same type or non-encoded input, skipping f_utf8_with_mark\n"
                        "Same type or non-encoded input, skipping g_utf16_with_mark\n"
                        "Same type or non-encoded input, skipping h_ascii\n"));
  EXPECT_EQ(r.err, "");
  std::set<std::string> expected_names = inputs;
  expected_names.insert({"a_gb.b5", "b_big5.gb", "c_hz.b5"});
  EXPECT_EQ(names_in(dir.path), expected_names);
  EXPECT_EQ(read_file(dir.file("a_gb.b5")), crlf("GB " + as_big5(0xB0A1) + as_big5(0xB0A2) + "\n"));
  EXPECT_EQ(read_file(dir.file("b_big5.gb")), crlf("BIG5 " + as_gb(0xA440) + as_gb(0xA441) + "\n"));
  EXPECT_EQ(read_file(dir.file("c_hz.b5")), crlf("HZ " + as_big5(0xBCA1) + as_big5(0xBDA1) + "\n"));
  for (const auto& file : files) EXPECT_EQ(read_file(dir.file(file.name)), file.content) << file.name;
}

// A name that gives the encoding is taken at its word, also for UTF-8 bytes.
TEST(DetectSkip, ExtensionStillDecides) {
  TempDir dir;
  write_file(dir.file("x.gb"), "\xE4\xB8\xAD\n");  // 中 in UTF-8, read as GB: 0xE4B8 and a lone 0xAD
  RunResult r = run_hanswap({"-v", "x.gb"}, {.cwd = dir.path});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(read_file(dir.file("x.b5")), crlf(as_big5(0xE4B8) + as_big5(0xAD0A)));
}

// After detection the input is read again from its first byte, and the end
// that detection may have reached is forgotten.
TEST(DetectThenConvert, ConvertsFromTheFirstByte) {
  struct Case {
    const char* what;
    std::string content;
    std::string expected_output;
  };
  std::string long_gb_input;
  std::string long_gb_output;
  for (int i = 0; i < 1000; ++i) {
    long_gb_input += "line " + std::to_string(i) + " ";
    long_gb_output += "line " + std::to_string(i) + " ";
    for (int k = 0; k < 20; ++k) {
      long_gb_input += GB_CHARS;
      long_gb_output += as_big5(0xB0A1) + as_big5(0xB0A2);
    }
    long_gb_input += "\r\n";
    long_gb_output += "\n";
  }
  const Case cases[] = {
      // Detection stops on the first line, which holds the shift sequence.
      {"ShiftOnFirstLine", "~{<!~}\r\nsecond line\r\n",
       crlf(as_big5(0xBCA1) + "\nsecond line\n")},
      // Detection reads up to the 0x1A, which ends the input.
      {"EndMarkReachedByDetection", "one " + GB_CHARS + "\ntwo\n\x1A" + "after " + GB_CHARS + "\n",
       crlf("one " + as_big5(0xB0A1) + as_big5(0xB0A2) + "\ntwo\n")},
      // Detection reads a few lines only; the converter goes on to the 0x1A.
      {"EndMarkAfterDetectedPart", long_gb_input + "\x1A" + "after\r\n", crlf(long_gb_output)},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_file(dir.file("input.txt"), c.content);

    RunResult r = run_hanswap({"-v", "input.txt"}, {.cwd = dir.path});

    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_EQ(r.out, "") << c.what;
    EXPECT_EQ(r.err, "") << c.what;
    std::string output = read_file(dir.file("input.b5"));
    EXPECT_EQ(output.size(), c.expected_output.size()) << c.what;
    EXPECT_TRUE(output == c.expected_output) << c.what;
  }
}

}  // namespace
