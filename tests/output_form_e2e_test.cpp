// The form of the outputs through the binary: their line ends ("-lf",
// "-crlf" and each encoding's default) and the byte order mark ("-bom").
// Python's codecs make the inputs and the UTF-8 text that one output must
// hold.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

// 你好 in each encoding, in two lines, one of them with CR LF: a line's CR
// LF is read as LF whatever the output's line end.
const std::string GB_TEXT = "a\xC4\xE3\xBA\xC3\r\nb\n";
const std::string BIG5_TEXT = "a\xA7\x41\xA6\x6E\r\nb\n";
const std::string HZ_TEXT = "a~{Dc:C~}\r\nb\n";
const std::string UTF8_TEXT = "a\xE4\xBD\xA0\xE5\xA5\xBD\r\nb\n";

struct Conversion {
  const char* name;
  const char* input;  // its extension names its encoding
  std::string text;
  const char* option;
  const char* output;
  bool crlf_by_default;  // HZ, GB and BIG5 outputs; UTF-8 ones on Windows only
};

const Conversion CONVERSIONS[] = {
    {"gb_to_big5", "a.gb", GB_TEXT, "-b5", "a.b5", true},
    {"gb_to_hz", "a.gb", GB_TEXT, "-hz", "a.hz", true},
    {"big5_to_gb", "a.b5", BIG5_TEXT, "-gb", "a.gb", true},
    {"hz_to_gb", "a.hz", HZ_TEXT, "-gb", "a.gb", true},
    {"gb_to_utf8", "a.gb", GB_TEXT, "-u8", "a.utf8", false},
    {"big5_to_utf8", "a.b5", BIG5_TEXT, "-u8", "a.utf8", false},
    {"hz_to_utf8", "a.hz", HZ_TEXT, "-u8", "a.utf8", false},
    {"utf8_to_gb", "a.utf8", UTF8_TEXT, "-gb", "a.gb", true},
    {"utf8_to_big5", "a.utf8", UTF8_TEXT, "-b5", "a.b5", true},
    {"utf8_to_hz", "a.utf8", UTF8_TEXT, "-hz", "a.hz", true},
};

class LineEndsOut : public testing::TestWithParam<Conversion> {};

std::string converted(const Conversion& c, const std::vector<std::string>& extra) {
  TempDir dir;
  write_file(dir.file(c.input), c.text);
  std::vector<std::string> args = extra;
  args.push_back(c.option);
  args.push_back(c.input);
  RunResult r = run_hanswap(args, {.cwd = dir.path});
  EXPECT_EQ(r.status, 0) << r.err;
  return read_file(dir.file(c.output));
}

// "-lf" writes no CR, "-crlf" the same text with each LF as CR LF, and
// without either the output takes its encoding's default.
TEST_P(LineEndsOut, LfCrLfDefault) {
  const Conversion& c = GetParam();
  std::string lf = converted(c, {"-lf"});
  EXPECT_EQ(lf.find('\r'), std::string::npos) << hex_bytes(lf);
  EXPECT_EQ(std::count(lf.begin(), lf.end(), '\n'), 2);
  EXPECT_EQ(converted(c, {"-crlf"}), crlf(lf));
  EXPECT_EQ(converted(c, {}), c.crlf_by_default ? crlf(lf) : lf);
  EXPECT_EQ(converted(c, {"-v", "-lf", "-bom"}), c.output == std::string("a.utf8") ? "\xEF\xBB\xBF" + lf : lf);
}

INSTANTIATE_TEST_SUITE_P(Each, LineEndsOut, testing::ValuesIn(CONVERSIONS),
                         [](const testing::TestParamInfo<Conversion>& param) { return param.param.name; });

// What Python's codecs make of a longer text: the UTF-8 output is its
// text with LF, and with "-crlf" and "-bom" the same with CR LF after the
// mark.
TEST(LineEndsOut, GbToUtf8AsPythonReadsIt) {
  TempDir dir;
  std::string script = "import sys\n"
                       "text = '简体中文，测试：镕喆·—～\\n第二行\\n' * 3000\n"
                       "open('t.gb', 'wb').write(text.replace('\\n', '\\r\\n').encode('gbk'))\n"
                       "open('lf.want', 'wb').write(text.encode('utf-8'))\n"
                       "open('crlf.want', 'wb').write(('\\ufeff' + text.replace('\\n', '\\r\\n')).encode('utf-8'))\n";
  write_file(dir.file("make.py"), script);
  ASSERT_EQ(system(("cd '" + dir.path + "' && python3 make.py").c_str()), 0);
  EXPECT_EQ(run_hanswap({"-u8", "t.gb"}, {.cwd = dir.path}).status, 0);
  EXPECT_EQ(read_file(dir.file("t.utf8")), read_file(dir.file("lf.want")));
  EXPECT_EQ(run_hanswap({"-u8", "-crlf", "-bom", "t.gb"}, {.cwd = dir.path}).status, 0);
  EXPECT_EQ(read_file(dir.file("t.utf8")), read_file(dir.file("crlf.want")));
}

// A single output takes one mark, at its start; "-bom" changes no output
// in another encoding.
TEST(ByteOrderMark, OncePerOutputOnlyInUtf8) {
  TempDir dir;
  write_file(dir.file("a.gb"), GB_TEXT);
  write_file(dir.file("b.gb"), GB_TEXT);
  mkdir(dir.file("out").c_str(), 0755);
  const std::string utf8 = "a\xE4\xBD\xA0\xE5\xA5\xBD\nb\n";
  RunResult r = run_hanswap({"-bom", "-u8", "?.gb", "all.utf8"}, {.cwd = dir.path});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir.file("all.utf8")), "\xEF\xBB\xBF" + utf8 + utf8);
  r = run_hanswap({"-bom", "-u8", "?.gb", "out"}, {.cwd = dir.path});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir.file("out/a.utf8")), "\xEF\xBB\xBF" + utf8);
  EXPECT_EQ(read_file(dir.file("out/b.utf8")), "\xEF\xBB\xBF" + utf8);
  r = run_hanswap({"-bom", "-hz", "?.gb", "all.hz"}, {.cwd = dir.path});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir.file("all.hz")), crlf("a~{Dc:C~}\nb\na~{Dc:C~}\nb\n"));
}

}  // namespace
