// GB read as GB18030 and BIG5 as big5, then cp950, then Big5-HKSCS, through
// the binary. tests/codec_reference.py makes each input and judges each
// output with Python's codecs alone; the test prints its faults.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

const std::string JUDGE = std::string(HANSWAP_SOURCE_DIR) + "/tests/codec_reference.py";
const char* const POEMS = "/usr/share/games/fortunes/chinese";

void make_input(const TempDir& dir, const std::string& reference_case) {
  std::string command = "python3 '" + JUDGE + "' make " + reference_case + " '" + dir.path + "'";
  ASSERT_EQ(system(command.c_str()), 0) << command;
}

// What the judge finds wrong in the output; empty when it is right.
std::string faults(const TempDir& dir, const std::string& reference_case, const std::string& output) {
  write_file(dir.file("out"), output);
  CommandResult r = run_command("python3 '" + JUDGE + "' check " + reference_case + " '" + dir.path + "' '" +
                                dir.file("out") + "' '" + HANSWAP_SOURCE_DIR + "'");
  if (r.status != 0) return "the judge failed (status " + std::to_string(r.status) + "): " + r.out;
  return r.out;
}

// The converted text of the file in the folder, written to standard output.
std::string convert(const TempDir& dir, const std::vector<std::string>& options, const std::string& name) {
  std::vector<std::string> args = options;
  args.insert(args.end(), {"-lf", "-c", name});
  RunResult r = run_hanswap(args, {.cwd = dir.path});
  EXPECT_EQ(r.status, 0) << name << ": " << r.err;
  EXPECT_EQ(r.err, "");
  return r.out;
}

struct TableCase {
  const char* reference_case;  // codec_reference.py's name for it
  const char* source_option;
  const char* input;
  const char* description;
};

// Each code of the set on a line of its own, to UTF-8, line for line.
const TableCase TABLE_CASES[] = {
    {"gb2312", "-fgb", "in.gb", "every GB2312 code"},
    {"gb18030_pairs", "-fgb", "in.gb", "every GB18030 pair"},
    {"gb18030_bmp", "-fgb", "in.gb", "GB18030 four bytes in BMP"},
    {"gb18030_beyond_bmp", "-fgb", "in.gb", "GB18030 four bytes beyond BMP"},
    {"big5", "-fb5", "in.b5", "every big5 code"},
    {"cp950", "-fb5", "in.b5", "cp950 codes big5 lacks"},
    {"big5hkscs", "-fb5", "in.b5", "HKSCS codes cp950 lacks"},
};

class EveryCode : public testing::TestWithParam<TableCase> {};

TEST_P(EveryCode, ToUtf8) {
  const TableCase& c = GetParam();
  TempDir dir;
  make_input(dir, c.reference_case);
  EXPECT_EQ(faults(dir, c.reference_case, convert(dir, {c.source_option, "-u8"}, c.input)), "");
}

INSTANTIATE_TEST_SUITE_P(, EveryCode, testing::ValuesIn(TABLE_CASES),
                         [](const testing::TestParamInfo<TableCase>& param_info) {
                           return test_name_of(param_info.param.description);
                         });

struct PoemCase {
  const char* reference_case;
  const char* description;
};

// Debian's fortunes-zh poems, stored by Python as GBK (what GBK lacks
// becomes "?") or as GB18030: to BIG5; to UTF-8; to UTF-8 and back to GB.
const PoemCase POEM_CASES[] = {
    {"poems_gbk_b5", "GBK to BIG5"},
    {"poems_gbk_u8", "GBK to UTF-8"},
    {"poems_gbk_back", "GBK to UTF-8 and back"},
    {"poems_gb18030_b5", "GB18030 to BIG5"},
    {"poems_gb18030_u8", "GB18030 to UTF-8"},
    {"poems_gb18030_back", "GB18030 to UTF-8 and back"},
};

class Poems : public testing::TestWithParam<PoemCase> {};

TEST_P(Poems, ByPython) {
  const PoemCase& c = GetParam();
  if (!file_exists(POEMS)) GTEST_SKIP() << POEMS << " is missing: bash tools/install_deps.sh installs fortunes-zh";
  TempDir dir;
  make_input(dir, c.reference_case);
  std::string reference_case = c.reference_case;
  std::string out;
  if (reference_case.ends_with("_b5")) {
    out = convert(dir, {"-fgb", "-b5"}, "in.gb");
  } else {
    out = convert(dir, {"-fgb", "-u8"}, "in.gb");
    if (reference_case.ends_with("_back")) {
      write_file(dir.file("back.utf8"), out);
      out = convert(dir, {"-fu8", "-gb"}, "back.utf8");
    }
  }
  EXPECT_EQ(faults(dir, c.reference_case, out), "");
}

INSTANTIATE_TEST_SUITE_P(, Poems, testing::ValuesIn(POEM_CASES), [](const testing::TestParamInfo<PoemCase>& param_info) {
  return test_name_of(param_info.param.description);
});

// 經 (GBK 0xBD9B, outside GB2312) is held by BIG5, whose GB cell is 经.
TEST(CodecReference, GbToHzGivesGb2312Counterpart) {
  TempDir dir;
  make_input(dir, "gb_to_hz");
  EXPECT_EQ(faults(dir, "gb_to_hz", convert(dir, {"-fgb", "-hz"}, "in.gb")), "");
}

// 深水埗: 埗 is 0x96F5, a Big5-HKSCS code that big5 and cp950 lack.
TEST(CodecReference, HkscsPlaceNameToUtf8AndGb) {
  TempDir dir;
  make_input(dir, "hkscs_place");
  EXPECT_EQ(faults(dir, "hkscs_place_u8", convert(dir, {"-fb5", "-u8"}, "in.b5")), "");
  EXPECT_EQ(faults(dir, "hkscs_place_gb", convert(dir, {"-fb5", "-gb"}, "in.b5")), "");
}

// The extension names the source, in any letter case: the same bytes are
// 你好 as GB and two other characters as BIG5, whatever the content says.
TEST(CodecReference, GbkGb18030AndHkscsNames) {
  TempDir dir;
  const std::string bytes = "\xC4\xE3\xBA\xC3\n";
  const std::string as_gb = "\xE4\xBD\xA0\xE5\xA5\xBD\n";                      // 你好
  const std::string as_big5 = "\xE6\x96\x95\xE7\x96\x91\n";                    // 斕疑
  for (const char* name : {"a.gbk", "b.GB18030", "c.hkscs", "d.HKSCS"}) write_file(dir.file(name), bytes);
  RunResult r = run_hanswap({"-v", "-u8", "-lf", "*"}, {.cwd = dir.path});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir.file("a.utf8")), as_gb);
  EXPECT_EQ(read_file(dir.file("b.utf8")), as_gb);
  EXPECT_EQ(read_file(dir.file("c.utf8")), as_big5);
  EXPECT_EQ(read_file(dir.file("d.utf8")), as_big5);
  // Without an option GB goes to BIG5 and BIG5 to GB, under the target's name.
  r = run_hanswap({"-v", "a.gbk"}, {.cwd = dir.path});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(file_exists(dir.file("a.b5")));
  r = run_hanswap({"-v", "c.hkscs"}, {.cwd = dir.path});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(file_exists(dir.file("c.gb")));
}

}  // namespace
