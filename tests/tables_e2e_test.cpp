// The code tables through the real binary: GB text becomes traditional BIG5,
// BIG5 text simplified GB or HZ, and HZ input without an option BIG5; a
// symbol becomes the same symbol wherever the other set holds it, judged by
// Python's gb2312 and big5 codecs.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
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
TEST(TablesEndToEnd, TaiwanFormWhereNoTraditionalForm) {
  TempDir dir;
  write_file(dir.file("x.gb"), "\xE7\xDB\n");
  ASSERT_EQ(run_in(dir, {"x.gb"}).status, 0);
  EXPECT_EQ(read_file(dir.file("x.b5")), "\xA4\x5C\r\n");
  ASSERT_EQ(run_in(dir, {"-gb", "x.b5", "back.gb"}).status, 0);
  EXPECT_EQ(read_file(dir.file("back.gb")), "\xE7\xDB\r\n");
}

// There and back through the binary: the characters whose tables agree come
// back as they were.
// Every pair of source and target: the characters are exchanged exactly
// when the target's set needs the other form (国门 in HZ and GB stays
// simplified on the way between them, becomes 國門 in BIG5, and BIG5's 國門
// becomes simplified in GB and in HZ).
TEST(TablesEndToEnd, ExchangedOnlyForTheOtherSet) {
  struct Case {
    const char* input;
    std::string bytes;
    const char* option;
    const char* output;
    std::string expected;
  };
  const Case cases[] = {
      {"a.hz", HZ_GUOMEN, "-gb", "a.gb", GB_GUOMEN},     {"a.hz", HZ_GUOMEN, "-b5", "a.b5", BIG5_GUOMEN},
      {"a.gb", GB_GUOMEN, "-hz", "a.hz", HZ_GUOMEN},     {"a.gb", GB_GUOMEN, "-b5", "a.b5", BIG5_GUOMEN},
      {"a.b5", BIG5_GUOMEN, "-hz", "a.hz", HZ_GUOMEN},   {"a.b5", BIG5_GUOMEN, "-gb", "a.gb", GB_GUOMEN},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_file(dir.file(c.input), c.bytes + "\n");
    RunResult r = run_in(dir, {c.option, c.input});
    ASSERT_EQ(r.status, 0) << c.input << " " << c.option << ": " << r.err;
    EXPECT_EQ(read_file(dir.file(c.output)), c.expected + "\r\n") << c.input << " " << c.option;
  }
}

TEST(TablesEndToEnd, GbToBig5AndBackKeepsTheText) {
  TempDir dir;
  const std::string text = GB_GUOMEN + GB_ZHONG + "\xA1\xA2\xA3\xAC\xA3\xB1\n";  // 、，１
  write_file(dir.file("x.gb"), text);
  ASSERT_EQ(run_in(dir, {"x.gb"}).status, 0);
  ASSERT_EQ(run_in(dir, {"-gb", "x.b5", "back.gb"}).status, 0);
  EXPECT_EQ(read_file(dir.file("back.gb")), text.substr(0, text.size() - 1) + "\r\n");
}

// The outside judge: Python's gb2312 and big5 codecs, nothing of this
// program. "encode" writes a UTF-8 text file in a codec (line ends CR LF if
// asked); "symbols" writes every code of the symbol rows that the codec
// decodes, a line per lead byte; "judge" reads an input and the binary's
// output of it character by character and fails where the input's symbol is
// one the output's set holds but the output has another character. ・ and ·,
// ￥ and ¥ are one symbol each; BIG5's vendor additions (0xA3C0-0xA3FE,
// 0xC6A1-0xC8FE: kana, Cyrillic, circled numbers; 0xF9D6-0xF9FE) hold nothing.
const char* const PYTHON_CODECS = R"(import sys
EXCLUDED = [(0xA3C0, 0xA3FE), (0xC6A1, 0xC8FE), (0xF9D6, 0xF9FE)]
PARTNER = {'\u30fb': '\u00b7', '\u00b7': '\u30fb', '\uffe5': '\u00a5', '\u00a5': '\uffe5'}

def holds(codec, char):
    for form in (char, PARTNER.get(char)):
        try:
            code = int.from_bytes(form.encode(codec), 'big')
        except (AttributeError, UnicodeEncodeError):
            continue
        if codec != 'big5' or not any(low <= code <= high for low, high in EXCLUDED):
            return True
    return False

command, args = sys.argv[1], sys.argv[2:]
if command == 'encode':
    codec, text_name, out_name, line_end = args
    line_end = {'lf': '\n', 'crlf': '\r\n'}[line_end]
    text = open(text_name, encoding='utf-8').read().replace('\n', line_end)
    open(out_name, 'wb').write(text.encode(codec))
elif command == 'symbols':
    codec, out_name = args
    leads, trails = ((range(0xA1, 0xAA), range(0xA1, 0xFF)) if codec == 'gb2312' else
                     (range(0xA1, 0xA4), list(range(0x40, 0x7F)) + list(range(0xA1, 0xFF))))
    lines = []
    for lead in leads:
        line = b''
        for trail in trails:
            code = lead << 8 | trail
            if codec == 'big5' and any(low <= code <= high for low, high in EXCLUDED):
                continue
            try:
                bytes([lead, trail]).decode(codec)
                line += bytes([lead, trail])
            except UnicodeDecodeError:
                pass
        lines.append(line + b'\n')
    open(out_name, 'wb').write(b''.join(lines))
else:
    source, target, in_name, out_name = args
    got = open(out_name, 'rb').read().decode(target).split('\r\n')
    given = open(in_name, 'rb').read().decode(source).split('\n')
    bad = held = 0
    if len(got) != len(given) or any(len(a) != len(b) for a, b in zip(got, given)):
        print('the output has other lines than the input')
        sys.exit(1)
    for line, out_line in zip(given, got):
        for char, out_char in zip(line, out_line):
            if holds(target, char):
                held += 1
                if out_char not in (char, PARTNER.get(char)):
                    print(f'{char} U+{ord(char):04X} became {out_char} U+{ord(out_char):04X}, but {target} holds it')
                    bad += 1
    print(bad, 'wrong of', held, 'symbols that', target, 'holds')
    sys.exit(1 if bad or not held else 0)
)";

// Runs the Python script above in dir with the arguments (names without quotes).
CommandResult python_codecs(const TempDir& dir, const std::string& args) {
  write_file(dir.file("reference.py"), PYTHON_CODECS);
  return run_command("cd '" + dir.path + "' && python3 reference.py " + args + " 2>&1");
}

bool python_has_the_codecs() {
  return std::system("python3 -c 'import codecs; codecs.lookup(\"gb2312\"); codecs.lookup(\"big5\")'") == 0;
}

// A line of real text with ； ￥ ｛ ｜ ｝ and Greek capitals, in simplified and
// traditional form: each way the output is what Python's codecs make of the
// other form, so ； stays ； (not ﹔), ￥ becomes ¥ (not a blank), and BIG5's
// Λ Π Σ stay Greek (not ∧ ∏ ∑).
TEST(TablesEndToEnd, SymbolsBothSetsHoldStaySame) {
  ASSERT_TRUE(python_has_the_codecs()) << "python3 with its gb2312 and big5 codecs is needed";
  TempDir dir;
  write_file(dir.file("simplified.txt"), "用法：价格为￥100；选项｛-a｜-b｝，希腊字母ΛΠΣ。\n");
  write_file(dir.file("traditional.txt"), "用法：價格為¥100；選項｛-a｜-b｝，希臘字母ΛΠΣ。\n");
  for (const char* args : {"gb2312 simplified.txt x.gb lf", "big5 traditional.txt want.b5 crlf",
                           "big5 traditional.txt x.b5 lf", "gb2312 simplified.txt want.gb crlf"}) {
    CommandResult made = python_codecs(dir, std::string("encode ") + args);
    ASSERT_EQ(made.status, 0) << args << ": " << made.out;
  }
  RunResult r = run_in(dir, {"-b5", "x.gb", "out.b5"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(read_file(dir.file("out.b5")), read_file(dir.file("want.b5")));
  r = run_in(dir, {"-gb", "x.b5", "out.gb"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(read_file(dir.file("out.gb")), read_file(dir.file("want.gb")));
}

// Every symbol of either set that the other set holds, through the binary:
// the judge finds each one again as the same symbol.
TEST(TablesEndToEnd, EverySharedSymbolStaysTheSame) {
  ASSERT_TRUE(python_has_the_codecs()) << "python3 with its gb2312 and big5 codecs is needed";
  TempDir dir;
  ASSERT_EQ(python_codecs(dir, "symbols gb2312 symbols.gb").status, 0);
  ASSERT_EQ(python_codecs(dir, "symbols big5 symbols.b5").status, 0);
  RunResult r = run_in(dir, {"-b5", "symbols.gb", "out.b5"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  r = run_in(dir, {"-gb", "symbols.b5", "out.gb"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  CommandResult verdict = python_codecs(dir, "judge gb2312 big5 symbols.gb out.b5");
  EXPECT_EQ(verdict.status, 0) << verdict.out;
  verdict = python_codecs(dir, "judge big5 gb2312 symbols.b5 out.gb");
  EXPECT_EQ(verdict.status, 0) << verdict.out;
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
