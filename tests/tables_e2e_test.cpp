// The code tables through the real binary: GB text becomes traditional BIG5,
// BIG5 text simplified GB or HZ, and HZ input without an option BIG5.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

RunResult run_in(const TempDir& dir, const std::vector<std::string>& args) {
  return run_hanswap(args, {.cwd = dir.path});
}

// 国门 and 中 in GB2312, BIG5 and HZ.
const std::string GB_GUOMEN = "\xB9\xFA\xC3\xC5";
const std::string BIG5_GUOMEN = "\xB0\xEA\xAA\xF9";
const std::string HZ_GUOMEN = "~{9zCE~}";
const std::string GB_ZHONG = "\xD6\xD0";
const std::string BIG5_ZHONG = "\xA4\xA4";

TEST(TablesEndToEnd, GbBecomesTraditionalBig5WithCrLf) {
  TempDir dir;
  // 国门 / 中 LF, a line of ASCII with CR LF, 发 云 台, and 傈 and the GB
  // blank, which become BIG5 blanks.
  write_file(dir.file("x.gb"), GB_GUOMEN + " " + GB_ZHONG + "\n" + "ascii ~~ line\r\n" +
                                   "\xB7\xA2\xD4\xC6\xCC\xA8\n" + "\xC0\xFC\xA1\xA1\n");
  RunResult r = run_in(dir, {"x.gb"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(read_file(dir.file("x.b5")), BIG5_GUOMEN + " " + BIG5_ZHONG + "\r\n" +
                                             "ascii ~~ line\r\n" + "\xB5\x6F\xB6\xB3\xA5\x78\r\n" +
                                             "\xA1\x40\xA1\x40\r\n");
}

TEST(TablesEndToEnd, Big5BecomesSimplifiedGb) {
  TempDir dir;
  // 國門 中 LF, then 雲 髮 臺 (whose simplified forms' own cells go to other
  // characters), then 乂, which GB2312 lacks.
  write_file(dir.file("x.b5"), BIG5_GUOMEN + " " + BIG5_ZHONG + "\n" +
                                   "\xB6\xB3\xBE\x76\xBB\x4F\r\n" + "\xC9\x40\n");
  RunResult r = run_in(dir, {"x.b5"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(read_file(dir.file("x.gb")), GB_GUOMEN + " " + GB_ZHONG + "\r\n" +
                                             "\xD4\xC6\xB7\xA2\xCC\xA8\r\n" + "\xA1\xA1\r\n");
}

TEST(TablesEndToEnd, Big5ToHzGivesHzOfTheGbCodes) {
  TempDir dir;
  write_file(dir.file("x.b5"), BIG5_GUOMEN + "\n");
  RunResult r = run_in(dir, {"-hz", "x.b5"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(read_file(dir.file("x.hz")), HZ_GUOMEN + "\r\n");
}

TEST(TablesEndToEnd, HzWithoutOptionBecomesBig5) {
  TempDir dir;
  write_file(dir.file("x.hz"), "a" + HZ_GUOMEN + "b\n");
  RunResult r = run_in(dir, {"x.hz"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(read_file(dir.file("x.b5")), "a" + BIG5_GUOMEN + "b\r\n");
}

// 幺 has no traditional form of its own; BIG5 holds its Taiwan form 么, and
// BIG5's 么 comes back as 幺.
TEST(TablesEndToEnd, TaiwanFormOfACharacterWithoutTraditionalForm) {
  TempDir dir;
  write_file(dir.file("x.gb"), "\xE7\xDB\n");
  ASSERT_EQ(run_in(dir, {"x.gb"}).status, 0);
  EXPECT_EQ(read_file(dir.file("x.b5")), "\xA4\x5C\r\n");
  ASSERT_EQ(run_in(dir, {"-gb", "x.b5", "back.gb"}).status, 0);
  EXPECT_EQ(read_file(dir.file("back.gb")), "\xE7\xDB\r\n");
}

// There and back through the binary: the characters whose tables agree come
// back as they were.
TEST(TablesEndToEnd, GbToBig5AndBackKeepsTheText) {
  TempDir dir;
  const std::string text = GB_GUOMEN + GB_ZHONG + "\xA1\xA2\xA3\xAC\xA3\xB1\n";  // 、，１
  write_file(dir.file("x.gb"), text);
  ASSERT_EQ(run_in(dir, {"x.gb"}).status, 0);
  ASSERT_EQ(run_in(dir, {"-gb", "x.b5", "back.gb"}).status, 0);
  EXPECT_EQ(read_file(dir.file("back.gb")), text.substr(0, text.size() - 1) + "\r\n");
}

// Inputs and outputs of many buffers: past the first buffer the streams read
// ahead and write out beside the converter, and every byte still arrives in
// its place. Numbered lines put the buffer boundaries everywhere in a line.
TEST(LargeFiles, ManyBuffersConvertWhole) {
  struct Case {
    std::vector<std::string> args;
    std::string input, output, line_start, line_middle, line_end, out_start, out_middle;
  };
  const std::string HZ_ZHONG = "~{VP~}";
  const Case cases[] = {
      {{"x.gb"}, "x.gb", "x.b5", GB_GUOMEN, GB_ZHONG, "\r\n", BIG5_GUOMEN, BIG5_ZHONG},
      {{"-hz", "x.b5"}, "x.b5", "x.hz", BIG5_GUOMEN, BIG5_ZHONG, "\n", HZ_GUOMEN, HZ_ZHONG},
      {{"-gb", "x.hz"}, "x.hz", "x.gb", HZ_GUOMEN, HZ_ZHONG, "\r\n", GB_GUOMEN, GB_ZHONG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    TempDir dir;
    std::string input, expected;
    for (int i = 0; input.size() < 6 * 128 * 1024; ++i) {
      std::string number = std::to_string(i);
      input += c.line_start + number + c.line_middle + " line" + c.line_end;
      expected += c.out_start + number + c.out_middle + " line\r\n";
    }
    write_file(dir.file(c.input), input);
    RunResult r = run_in(dir, c.args);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(read_file(dir.file(c.output)) == expected) << "the output differs";
  }
}

}  // namespace
