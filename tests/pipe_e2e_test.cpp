// hanswap in a pipe, through the binary: "-" as the input, "-c", a closed
// pipe as the output, and git's text conversion. Python's codecs make the
// inputs and the text each output must hold.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

// The words that run the binary under test in a shell command, each quoted:
// the runner first when there is one (qemu for another architecture).
std::string hanswap_in_shell() {
  std::string words;
  for (const std::string& word : hanswap_command({})) words += (words.empty() ? "'" : " '") + word + "'";
  return words;
}

// Lines of 你好 in GB, about 8 MiB: far more than a pipe holds.
std::string large_gb_text() {
  std::string line;
  for (int i = 0; i < 20; ++i) line += "\xC4\xE3\xBA\xC3";
  line += "\n";
  std::string text;
  text.reserve(line.size() * 200000);
  for (int i = 0; i < 200000; ++i) text += line;
  return text;
}

// The fixtures, as Python encodes them: each source text in each encoding
// ("t.gb" and the others in GB2312's characters; "k.gbk" with GBK's beyond
// them, which detection takes for BIG5), and what
// its conversion to UTF-8 and to GB must hold (LF line ends in UTF-8, CR LF
// in GB).
const char* const MAKE_FILES = R"(
gbk = '简体中文，测试：镕喆·—～\n第二行 a~b\n' * 50
gb = gbk.replace('镕喆·—～', '')
open('k.gbk', 'wb').write(gbk.encode('gbk'))
open('t.gb', 'wb').write(gb.encode('gbk'))
open('t.hz', 'wb').write(gb.encode('hz'))
open('t.utf8', 'wb').write(gb.encode('utf-8'))
open('gbk.want.utf8', 'wb').write(gbk.encode('utf-8'))
open('gb.want.utf8', 'wb').write(gb.encode('utf-8'))
open('utf8.want.gb', 'wb').write(gb.replace('\n', '\r\n').encode('gb2312'))
big5 = '繁體中文，測試：碁€「引號」\n第二行 a~b\n' * 50
open('t.b5', 'wb').write(big5.encode('cp950'))
open('b5.want.utf8', 'wb').write(big5.encode('utf-8'))
)";

void make_files(const TempDir& dir) {
  write_file(dir.file("make.py"), MAKE_FILES);
  ASSERT_EQ(system(("cd '" + dir.path + "' && python3 make.py").c_str()), 0) << "python3 could not make the fixtures";
}

RunResult through_pipe(const TempDir& dir, std::vector<std::string> args, const std::string& input) {
  return run_hanswap(args, {.cwd = dir.path, .stdin_file = dir.file(input), .stdin_pipe = true});
}

// Each encoding through "-" in a pipe, found by content and named by its
// source option, onto standard output; no message there.
TEST(StandardInput, EachEncodingWithAndWithoutSource) {
  TempDir dir;
  make_files(dir);
  struct Case {
    const char* input;
    const char* source;
    const char* target;
    const char* want;
    bool detected;  // also without the source option
  };
  const Case cases[] = {
      {"t.gb", "-fgb", "-u8", "gb.want.utf8", true},     {"k.gbk", "-fgb", "-u8", "gbk.want.utf8", false},
      {"t.hz", "-fhz", "-u8", "gb.want.utf8", true},     {"t.b5", "-fb5", "-u8", "b5.want.utf8", true},
      {"t.utf8", "-fu8", "-gb", "utf8.want.gb", true},
  };
  for (const Case& c : cases) {
    for (bool named : {false, true}) {
      if (!named && !c.detected) continue;
      std::vector<std::string> args = {c.target, "-"};
      if (named) args.insert(args.begin(), c.source);
      RunResult r = through_pipe(dir, args, c.input);
      EXPECT_EQ(r.status, 0) << c.input << " " << named << ": " << r.err;
      EXPECT_EQ(r.err, "") << c.input;
      EXPECT_EQ(r.out, read_file(dir.file(c.want))) << c.input << (named ? " named" : " found");
    }
  }
}

// A short text that detection cannot settle is plain, and copied; its
// source option converts it. A plain text, and one already in the target
// encoding, are copied as they are read, with the output's line ends.
TEST(StandardInput, ShortPlainAndSameTypeCopied) {
  TempDir dir;
  write_file(dir.file("short.gb"), "\xC4\xE3\xBA\xC3");  // 你好
  write_file(dir.file("plain"), "plain\r\nascii\n");
  write_file(dir.file("utf8"), "\xE4\xBD\xA0\xE5\xA5\xBD\r\nb\n");
  EXPECT_EQ(through_pipe(dir, {"-fgb", "-u8", "-"}, "short.gb").out, "\xE4\xBD\xA0\xE5\xA5\xBD");
  RunResult r = through_pipe(dir, {"-u8", "-"}, "plain");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "plain\nascii\n");
  EXPECT_EQ(through_pipe(dir, {"-crlf", "-u8", "-"}, "plain").out, "plain\r\nascii\r\n");
  EXPECT_EQ(through_pipe(dir, {"-gb", "-"}, "plain").out, "plain\r\nascii\r\n");
  EXPECT_EQ(through_pipe(dir, {"-u8", "-"}, "utf8").out, "\xE4\xBD\xA0\xE5\xA5\xBD\nb\n");
  EXPECT_EQ(through_pipe(dir, {"-v", "-"}, "utf8").out, "\xE4\xBD\xA0\xE5\xA5\xBD\nb\n");
  // A mark of its own is the output's: no second one.
  write_file(dir.file("marked"), "\xEF\xBB\xBF" "a\n");
  EXPECT_EQ(through_pipe(dir, {"-bom", "-u8", "-"}, "marked").out, "\xEF\xBB\xBF" "a\n");
  EXPECT_EQ(through_pipe(dir, {"-bom", "-u8", "-"}, "plain").out, "\xEF\xBB\xBF" "plain\nascii\n");
}

// More than the 1 MiB that is kept before the first Chinese byte: the text
// is plain and copied whole; named, it is converted whole. Enough Chinese
// within the first MiB to decide, after several reads, is found, and the
// kept bytes are converted with the rest; a pair or two there decide
// nothing, and the text is plain.
TEST(StandardInput, LongStreamsKeptAndReplayed) {
  TempDir dir;
  std::string ascii;
  while (ascii.size() < (3u << 19)) ascii += "line of ascii text, no Chinese in it\n";
  const std::string gb = "\xC4\xE3\xBA\xC3\n";
  const std::string utf8 = "\xE4\xBD\xA0\xE5\xA5\xBD\n";
  write_file(dir.file("late"), ascii + gb);
  RunResult r = through_pipe(dir, {"-u8", "-"}, "late");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.size(), ascii.size() + gb.size());
  EXPECT_TRUE(r.out == ascii + gb) << "the plain text is not copied whole";
  r = through_pipe(dir, {"-fgb", "-u8", "-"}, "late");
  EXPECT_TRUE(r.out == ascii + utf8) << r.out.size();

  std::string gb_lines;
  std::string utf8_lines;
  for (int i = 0; i < 300; ++i) {
    gb_lines += gb;
    utf8_lines += utf8;
  }
  write_file(dir.file("early"), ascii.substr(0, 600000) + gb_lines + ascii);
  r = through_pipe(dir, {"-u8", "-"}, "early");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out == ascii.substr(0, 600000) + utf8_lines + ascii) << r.out.size();
  // From a file, standard input is read the same way.
  r = run_hanswap({"-u8", "-"}, {.cwd = dir.path, .stdin_file = dir.file("early")});
  EXPECT_TRUE(r.out == ascii.substr(0, 600000) + utf8_lines + ascii) << r.out.size();
  write_file(dir.file("few"), ascii.substr(0, 600000) + gb + ascii);
  EXPECT_TRUE(through_pipe(dir, {"-u8", "-"}, "few").out == ascii.substr(0, 600000) + gb + ascii);
}

// The output argument names a file, replaced also when it exists, or a
// folder, where the output is "stdin" with the target's extension. "-r"
// has nothing to search.
TEST(StandardInput, IntoAFileOrAFolder) {
  TempDir dir;
  write_file(dir.file("in"), "\xC4\xE3\xBA\xC3\n");
  write_file(dir.file("out.txt"), "earlier");
  mkdir(dir.file("out").c_str(), 0755);
  RunResult r = through_pipe(dir, {"-fgb", "-u8", "-", "out.txt"}, "in");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, crlf("Converting - to out.txt...\n"));
  EXPECT_EQ(read_file(dir.file("out.txt")), "\xE4\xBD\xA0\xE5\xA5\xBD\n");
  r = through_pipe(dir, {"-r", "-fgb", "-", "out/"}, "in");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, crlf("Converting - to out/stdin.b5...\n"));
  EXPECT_EQ(read_file(dir.file("out/stdin.b5")), "\xA7\x41\xA6\x6E\r\n");
}

// Every match, converted or copied, one after the other onto standard
// output; an output argument beside "-c" is a faulty command line.
TEST(ToStandardOutput, EveryMatchInOrder) {
  TempDir dir;
  make_files(dir);
  write_file(dir.file("t.txt"), "plain\n");
  std::vector<std::string> names = list_names(dir.path);
  RunResult r = run_hanswap({"-c", "-u8", "t.*"}, {.cwd = dir.path});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(r.out == read_file(dir.file("b5.want.utf8")) + read_file(dir.file("gb.want.utf8")) +
                           read_file(dir.file("gb.want.utf8")) + "plain\n" + read_file(dir.file("t.utf8")))
      << r.out.size();
  EXPECT_EQ(list_names(dir.path), names);  // nothing written beside them

  r = run_hanswap({"-c", "-u8", "t.gb", "out"}, {.cwd = dir.path});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out.substr(0, 37), crlf("check 'infiles [outfile]' arguments\n"));
  EXPECT_FALSE(file_exists(dir.file("out")));
}

// Standard output that is an input of the run is never written; a -p
// question goes to standard error.
TEST(ToStandardOutput, InputsKeptQuestionsOnStderr) {
  TempDir dir;
  write_file(dir.file("a.hz"), "a ~{<!~}\n");
  write_file(dir.file("b.hz"), "b ~{<!~}\n");
  std::string command = "cd '" + dir.path + "' && " + hanswap_in_shell() + " -c -gb '*.hz' >> b.hz 2>err";
  CommandResult r = run_command(command);
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(read_file(dir.file("err")), crlf("Cannot convert a.hz into standard output, an input of this run\n"
                                             "Cannot convert b.hz into itself\n"));
  EXPECT_EQ(read_file(dir.file("b.hz")), "b ~{<!~}\n");

  RunResult asked = run_hanswap({"-p", "-c", "a.hz"}, {.cwd = dir.path});
  EXPECT_EQ(asked.status, 255);
  EXPECT_EQ(asked.out, "");
  EXPECT_EQ(asked.err, "Converting a.hz inpath? (Y/N)" + crlf("Cannot read a key from the terminal\n"));
}

// Each source option against an extension that names another encoding.
TEST(SourceOption, WinsOverExtensionAndContent) {
  TempDir dir;
  make_files(dir);
  struct Case {
    const char* input;
    const char* misnamed;
    const char* source;
    const char* target;
    const char* want;
  };
  const Case cases[] = {
      {"k.gbk", "gb.b5", "-fgb", "-u8", "gbk.want.utf8"},
      {"t.hz", "hz.gb", "-fhz", "-u8", "gb.want.utf8"},
      {"t.b5", "b5.hz", "-fb5", "-u8", "b5.want.utf8"},
      {"t.utf8", "u8.b5", "-fu8", "-gb", "utf8.want.gb"},
  };
  mkdir(dir.file("out").c_str(), 0755);
  for (const Case& c : cases) {
    write_file(dir.file(c.misnamed), read_file(dir.file(c.input)));
    RunResult r = run_hanswap({c.source, c.target, c.misnamed, "out/"}, {.cwd = dir.path});
    EXPECT_EQ(r.status, 0) << c.misnamed << ": " << r.err;
    std::string name = std::string(c.misnamed).substr(0, 3) + (c.target == std::string("-u8") ? "utf8" : "gb");
    EXPECT_EQ(read_file(dir.file("out/" + name)), read_file(dir.file(c.want))) << c.misnamed;
  }
  // The skip rule compares the named source with the target.
  RunResult r = run_hanswap({"-fgb", "-gb", "gb.b5"}, {.cwd = dir.path});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, crlf("Same type or non-encoded input, skipping gb.b5\n"));
}

// git's textconv runs "hanswap -c -u8 FILE" and shows its standard output:
// the diff of a GB file is a diff of UTF-8 lines.
TEST(ToStandardOutput, GitTextconvDiffOfGbFile) {
  if (run_command("git --version").status != 0) GTEST_SKIP() << "git is not installed";
  TempDir dir;
  const std::string git = "cd '" + dir.path + "' && git -c user.name=t -c user.email=t@t ";
  write_file(dir.file("a.gb"), "\xC4\xE3\xBA\xC3\n\xB0\xA1\n");  // 你好, 啊
  write_file(dir.file(".gitattributes"), "*.gb diff=hanswap\n");
  ASSERT_EQ(run_command(git + "init -q && " + git + "add . && " + git + "commit -qm one").status, 0);
  write_file(dir.file("a.gb"), "\xC4\xE3\xBA\xC3\n\xD6\xD0\xCE\xC4\n");  // 你好, 中文
  CommandResult diff = run_command(git + "-c diff.hanswap.textconv=\"" + hanswap_in_shell() + " -c -u8\" diff");
  EXPECT_EQ(diff.status, 0);
  EXPECT_NE(diff.out.find("\n \xE4\xBD\xA0\xE5\xA5\xBD\n-\xE5\x95\x8A\n+\xE4\xB8\xAD\xE6\x96\x87\n"), std::string::npos)
      << diff.out;
}

// A reader that stops after the first bytes ("| head -1") ends the run as
// SIGPIPE ends a process: no message, no temporary file left.
TEST(ClosedPipe, EndsQuietlyAsBySigpipe) {
  TempDir dir;
  write_file(dir.file("big.gb"), large_gb_text());
  for (std::vector<std::string> args : {std::vector<std::string>{"-u8", "big.gb", "/dev/stdout"},
                                        {"-hz", "big.gb", "/dev/stdout"},
                                        {"-c", "-u8", "big.gb"},
                                        {"-u8", "-"}}) {
    RunResult r = run_hanswap(args, {.cwd = dir.path,
                                     .stdout_pipe = true,
                                     .stdout_pipe_closed_after = 4096,
                                     .stdin_file = dir.file("big.gb")});
    EXPECT_EQ(r.status, 128 + SIGPIPE) << args[0];
    EXPECT_EQ(r.err, "") << args[0];
    EXPECT_EQ(r.out.substr(0, 6), args[0] == "-hz" ? "~{Dc:C" : "\xE4\xBD\xA0\xE5\xA5\xBD") << args[0];
    EXPECT_EQ(list_names(dir.path), std::vector<std::string>{"big.gb"}) << args[0];
  }
}

}  // namespace
