// UTF-8 in and out through the binary. Python's codecs make both the inputs
// and the bytes each output must hold (gbk, big5, cp950, hz, gb2312 and
// utf-8), so that no code of the project judges its own output; the
// exchanges that the code tables make are named cell by cell.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

using namespace std::string_literals;

RunResult run_in(const TempDir& dir, const std::vector<std::string>& args) {
  return run_hanswap(args, {.cwd = dir.path});
}

// Writes each file as Python encodes the text: lines of "name codec text"
// in the script below. Line ends in the text are LF ("\n"); an "expected"
// file has the line ends that the program writes by default: LF in UTF-8
// (on POSIX), CR LF in GB and BIG5.
const char* const MAKE_FILES = R"(import sys
specs = [
    # Inputs.
    ('s.gb', 'gbk', '简体中文，测试：镕喆·—～\n价格￥100；选项｛-a｜-b｝ a~b ~~ c~\n'),
    ('t.b5', 'cp950', '繁體中文，測試：碁€「引號」\n第二行 a~b ~~\n'),
    ('h.hz', 'hz', '中文 ~ 波浪号\n第二行：测试。\n'),
    ('u.utf8', 'utf-8', '简体中文：镕 頭 們 a~b ~{x~} ΛΠΣ ／十\n'),
    # What the outputs must hold.
    ('s.want', 'utf-8', '简体中文，测试：镕喆·—～\n价格￥100；选项｛-a｜-b｝ a~b ~~ c~\n'),
    ('t.want', 'utf-8', '繁體中文，測試：碁€「引號」\n第二行 a~b ~~\n'),
    ('h.want', 'utf-8', '中文 ~ 波浪号\n第二行：测试。\n'),
    # 镕 is no GB2312 character: the blank; 頭 becomes 头, 們 becomes 们.
    ('u.gb.want', 'gb2312', '简体中文：\u3000 头 们 a~b ~{x~} ΛΠΣ ／十\r\n'),
    # 简 becomes 簡, as BIG5 lacks it; BIG5 holds 体 itself, which stays;
    # 镕 is in neither set: the blank.
    ('u.b5.want', 'big5', '簡体中文：\u3000 頭 們 a~b ~{x~} ΛΠΣ ／十\r\n'),
]
for name, codec, text in specs:
    open(name, 'wb').write(text.encode(codec))
)";

void make_files(const TempDir& dir) {
  write_file(dir.file("make.py"), MAKE_FILES);
  std::string command = "cd '" + dir.path + "' && python3 make.py";
  ASSERT_EQ(system(command.c_str()), 0) << "python3 could not make the fixtures";
}

// Python's hz decoder reads the HZ file; the text must be the expected one.
std::string hz_as_utf8(const TempDir& dir, const std::string& name) {
  return command_output("cd '" + dir.path + "' && python3 -c \"import sys; sys.stdout.buffer.write(open('" + name +
                        "','rb').read().decode('hz').encode('utf-8'))\"");
}

TEST(Utf8Out, GbBig5AndHzReadAsPythonReadsThem) {
  TempDir dir;
  make_files(dir);
  for (const char* name : {"s.gb", "t.b5", "h.hz"}) {
    RunResult r = run_in(dir, {"-u8", name});
    EXPECT_EQ(r.status, 0) << name << ": " << r.err;
  }
  EXPECT_EQ(read_file(dir.file("s.utf8")), read_file(dir.file("s.want")));
  EXPECT_EQ(read_file(dir.file("t.utf8")), read_file(dir.file("t.want")));
  EXPECT_EQ(read_file(dir.file("h.utf8")), read_file(dir.file("h.want")));
}

// CR LF input, an HZ line continuation, a stray lead byte before a line end
// and one at the very end.
TEST(Utf8Out, LineEndsContinuationsAndStrayBytes) {
  TempDir dir;
  write_file(dir.file("a.hz"), "one ~{VP~}~\r\ntwo\r\n");
  write_file(dir.file("b.gb"), "x\xB0\ny\xB0");
  EXPECT_EQ(run_in(dir, {"-u8", "a.hz"}).status, 0);
  EXPECT_EQ(run_in(dir, {"-u8", "b.gb"}).status, 0);
  EXPECT_EQ(read_file(dir.file("a.utf8")), "one \xE4\xB8\xADtwo\n");
  EXPECT_EQ(read_file(dir.file("b.utf8")), "x\xEF\xBF\xBD\ny\xEF\xBF\xBD");
}

TEST(Utf8In, KeepsWhatTargetHoldsExchangesRest) {
  TempDir dir;
  make_files(dir);
  write_file(dir.file("bom.utf8"), "\xEF\xBB\xBF" + read_file(dir.file("u.utf8")));
  RunResult r = run_in(dir, {"-gb", "u.utf8"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir.file("u.gb")), read_file(dir.file("u.gb.want")));
  r = run_in(dir, {"-b5", "bom.utf8"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir.file("bom.b5")), read_file(dir.file("u.b5.want")));

  // HZ: every tilde of the text is "~~", and Python's reader gives the text
  // back (the blank for 镕).
  r = run_in(dir, {"-hz", "u.utf8"});
  EXPECT_EQ(r.status, 0) << r.err;
  std::string want = read_file(dir.file("u.utf8"));
  want.replace(want.find("\xE9\x95\x95"), 3, "\xE3\x80\x80");  // 镕, the blank
  want.replace(want.find("\xE9\xA0\xAD"), 3, "\xE5\xA4\xB4");  // 頭 is 头
  want.replace(want.find("\xE5\x80\x91"), 3, "\xE4\xBB\xAC");  // 們 is 们
  want.replace(want.size() - 1, 1, "\r\n");
  EXPECT_EQ(hz_as_utf8(dir, "u.hz"), want);

  // A malformed byte is the target's blank.
  write_file(dir.file("bad.utf8"), "a\xFF" "b\xE4\xB8");
  EXPECT_EQ(run_in(dir, {"-gb", "bad.utf8"}).status, 0);
  EXPECT_EQ(read_file(dir.file("bad.gb")), "a\xA1\xA1" "b\xA1\xA1");
}

// Which files are converted, and where to.
TEST(Utf8Names, SkipsExtensionsDetectionAndOutputs) {
  TempDir dir;
  const std::string gb = "\xC4\xE3\xBA\xC3\n";    // 你好
  const std::string utf8 = "\xE4\xBD\xA0\xE5\xA5\xBD\n";
  write_file(dir.file("a.utf8"), utf8);
  write_file(dir.file("b.U8"), utf8);
  write_file(dir.file("notes"), utf8);
  write_file(dir.file("letter"), gb);
  write_file(dir.file("plain.txt"), "ascii only\n");
  write_file(dir.file("wide.txt"), "\xFF\xFE\x60\x4F\x7D\x59\n\0"s);

  // Without an option a UTF-8 source has no target; with -u8 it is one.
  for (std::vector<std::string> args : {std::vector<std::string>{"a.utf8"}, {"-u8", "b.U8"}, {"notes"},
                                        {"-u8", "plain.txt"}, {"-gb", "wide.txt"}}) {
    RunResult r = run_in(dir, args);
    EXPECT_EQ(r.status, 0) << args.back();
    EXPECT_EQ(r.out, crlf("Same type or non-encoded input, skipping " + args.back() + "\n"));
  }
  EXPECT_EQ(list_names(dir.path).size(), 6u);

  EXPECT_EQ(run_in(dir, {"-gb", "b.U8"}).status, 0);
  EXPECT_EQ(read_file(dir.file("b.gb")), crlf(gb));
  EXPECT_EQ(run_in(dir, {"-gb", "notes"}).status, 0);  // found to be UTF-8
  EXPECT_EQ(read_file(dir.file("notes.gb")), crlf(gb));
  EXPECT_EQ(run_in(dir, {"-u8", "letter"}).status, 0);  // found to be GB
  EXPECT_EQ(read_file(dir.file("letter.utf8")), utf8);

  // A single .utf8 output takes only UTF-8.
  RunResult r = run_in(dir, {"-u8", "letter", "all.utf8"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(read_file(dir.file("all.utf8")), utf8);
  r = run_in(dir, {"-gb", "a.utf?", "all.utf8"});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, crlf("Cannot convert a.utf8 into all.utf8, which names another encoding\n"));
  EXPECT_EQ(read_file(dir.file("all.utf8")), utf8);
}

}  // namespace
