// The HZ that the binary writes, and the HZ that it reads, judged by an
// outside reader: Python's hz codec decodes it (and rejects what RFC 1843
// does not allow, such as "~~" inside a passage), and the text must be
// exactly the one converted. Only Python's decoders are used as the judge;
// its encoder is not.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "io/text_file.h"
#include "tests/random_gb_text.h"
#include "tests/test_support.h"

namespace {

// Decodes each HZ file of the list with Python's hz codec and each expected
// file with its gb2312 codec, and prints every pair that differs or fails.
const char* const JUDGE = R"(import sys
names = sys.argv[1:]
bad = 0
for hz_name, want_name in zip(names[0::2], names[1::2]):
    try:
        got = open(hz_name, 'rb').read().decode('hz')
        want = open(want_name, 'rb').read().decode('gb2312')
        if got != want:
            at = next((i for i, (a, b) in enumerate(zip(got, want)) if a != b), min(len(got), len(want)))
            print(hz_name, 'differs from', want_name, 'at', at, repr(got[at:at + 10]), repr(want[at:at + 10]))
            bad += 1
    except Exception as error:
        print(hz_name, error)
        bad += 1
sys.exit(1 if bad else 0)
)";

// Decodes each input with Python's codec for its encoding and each output
// with the codec for its target, and prints every output that is not its
// input's text with CR LF line ends, or fails.
const char* const READ_JUDGE = R"(import sys
args = sys.argv[1:]
bad = 0
for source, source_codec, output, output_codec in zip(args[0::4], args[1::4], args[2::4], args[3::4]):
    try:
        want = open(source, 'rb').read().decode(source_codec).replace('\n', '\r\n')
        got = open(output, 'rb').read().decode(output_codec)
        if got != want:
            at = next((i for i, (a, b) in enumerate(zip(got, want)) if a != b), min(len(got), len(want)))
            print(output, 'differs from', source, 'at', at, repr(got[at:at + 10]), repr(want[at:at + 10]))
            bad += 1
    except Exception as error:
        print(output, error)
        bad += 1
sys.exit(1 if bad else 0)
)";

// Runs a judge script in dir with the arguments.
CommandResult run_judge(const TempDir& dir, const char* script, const std::vector<std::string>& args) {
  write_file(dir.file("judge.py"), script);
  std::string command = "cd '" + dir.path + "' && python3 judge.py";
  for (const std::string& arg : args) command += " '" + arg + "'";
  return run_command(command + " 2>&1");
}

// Runs the judge in dir over pairs of (HZ file, expected GB2312 file).
CommandResult judge(const TempDir& dir, const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::vector<std::string> args;
  for (const auto& [hz, want] : pairs) {
    args.push_back(hz);
    args.push_back(want);
  }
  return run_judge(dir, JUDGE, args);
}

// An input, the output converted from it, and Python's codecs for both.
struct Reading {
  std::string input, input_codec, output, output_codec;
};

CommandResult judge_readings(const TempDir& dir, const std::vector<Reading>& readings) {
  std::vector<std::string> args;
  for (const Reading& r : readings) args.insert(args.end(), {r.input, r.input_codec, r.output, r.output_codec});
  return run_judge(dir, READ_JUDGE, args);
}

std::string name(int i, const char* extension) {
  char text[32];
  std::snprintf(text, sizeof text, "t%02d.%s", i, extension);
  return text;
}

RunResult run_in(const TempDir& dir, const std::vector<std::string>& args) {
  return run_hanswap(args, {.cwd = dir.path});
}

TEST(HzOutput, PythonReadsBackGbTextWithTildes) {
  ASSERT_EQ(std::system("python3 -c 'b\"\".decode(\"hz\")'"), 0) << "python3 with its hz codec is needed";
  TempDir dir;
  std::mt19937 rng(1843);
  constexpr int FILES = 40;
  std::vector<std::string> texts;
  for (int i = 0; i < FILES; ++i) {
    // Some long enough for lines of several pieces.
    texts.push_back(random_gb_text(rng, i % 8 == 0 ? 5000 : 600));
    write_file(dir.file(name(i, "gb")), texts.back());
    write_file(dir.file(name(i, "want")), crlf(texts.back()));
  }
  for (const char* sub : {"hz", "gb", "b5", "b5hz", "b5gb"}) std::filesystem::create_directory(dir.file(sub));

  // GB to HZ: Python reads the text back, and so does hanswap.
  ASSERT_EQ(run_in(dir, {"-v", "-hz", "*.gb", "hz"}).status, 0);
  std::vector<std::pair<std::string, std::string>> pairs;
  for (int i = 0; i < FILES; ++i) pairs.emplace_back("hz/" + name(i, "hz"), name(i, "want"));
  CommandResult verdict = judge(dir, pairs);
  EXPECT_EQ(verdict.status, 0) << verdict.out;

  ASSERT_EQ(run_in(dir, {"-v", "-gb", "hz/*.hz", "gb"}).status, 0);
  for (int i = 0; i < FILES; ++i)
    EXPECT_TRUE(read_file(dir.file("gb/" + name(i, "gb"))) == crlf(texts[i])) << name(i, "gb") << " differs";

  // BIG5 to HZ: the HZ reads as the GB2312 text that BIG5 to GB gives.
  ASSERT_EQ(run_in(dir, {"-v", "-b5", "*.gb", "b5"}).status, 0);
  ASSERT_EQ(run_in(dir, {"-v", "-hz", "b5/*.b5", "b5hz"}).status, 0);
  ASSERT_EQ(run_in(dir, {"-v", "-gb", "b5/*.b5", "b5gb"}).status, 0);
  pairs.clear();
  for (int i = 0; i < FILES; ++i) pairs.emplace_back("b5hz/" + name(i, "hz"), "b5gb/" + name(i, "gb"));
  verdict = judge(dir, pairs);
  EXPECT_EQ(verdict.status, 0) << verdict.out;
}

// The cases of the report, each judged on its own.
TEST(HzOutput, PythonReadsTheTildeCases) {
  TempDir dir;
  const std::string cases[] = {
      "a~~b\n",                         // two tildes
      "\xD6\xD0~\xCE\xC4\n",            // 中~文
      "\xD6\xD0~~\xCE\xC4\n",           // 中~~文
      std::string(66, '~') + "\n",      // a comment line of tildes
      "\xD6\xD0~\n~\xCE\xC4~",          // before a line end, after one, at the end
      "\xD6\xD0~}\xCE\xC4\n",           // a tilde and a brace in a run
  };
  std::vector<std::pair<std::string, std::string>> pairs;
  int i = 0;
  for (const std::string& text : cases) {
    write_file(dir.file(name(i, "gb")), text);
    write_file(dir.file(name(i, "want")), crlf(text));
    ASSERT_EQ(run_in(dir, {"-v", "-hz", name(i, "gb")}).status, 0);
    pairs.emplace_back(name(i, "hz"), name(i, "want"));
    ++i;
  }
  CommandResult verdict = judge(dir, pairs);
  EXPECT_EQ(verdict.status, 0) << verdict.out;
}

// ---- HZ read, and tildes before line ends in GB and BIG5 ---------------

// Each text is written with LF line ends into lf/ and with CR LF into crlf/,
// with the extension `from`, and both folders are converted with each
// option into a folder of its own; Python reads every output as the LF text.
std::vector<Reading> convert_both_line_ends(const TempDir& dir, const std::vector<std::string>& texts,
                                            const std::string& from, const std::string& from_codec,
                                            const std::vector<std::pair<std::string, std::string>>& targets) {
  std::vector<Reading> readings;
  for (const std::string ends : {"lf", "crlf"}) {
    std::filesystem::create_directory(dir.file(ends));
    for (size_t i = 0; i < texts.size(); ++i)
      write_file(dir.file(ends + "/" + name(static_cast<int>(i), from.c_str())),
                 ends == "lf" ? texts[i] : crlf(texts[i]));
    for (const auto& [option, codec] : targets) {
      std::string out = ends + "-to" + option;
      std::filesystem::create_directory(dir.file(out));
      RunResult r = run_in(dir, {"-v", option, ends + "/*." + from, out});
      EXPECT_EQ(r.status, 0) << option << " " << r.err;
      std::string extension = option.substr(1);
      for (size_t i = 0; i < texts.size(); ++i)
        readings.push_back({"lf/" + name(static_cast<int>(i), from.c_str()), from_codec,
                            out + "/" + name(static_cast<int>(i), extension.c_str()), codec});
    }
  }
  return readings;
}

// "~" before a line end outside a passage continues the line: Python's two
// line-continuation texts read as two lines, whatever the line ends of the
// file and however long its lines.
TEST(HzInput, ContinuationsReadAsPythonReadsThem) {
  TempDir dir;
  const std::vector<std::string> texts = {
      "This sentence is in ASCII.\nThe next sentence is in GB.~{<:Ky2;S{#,~}~\n~{NpJ)l6HK!#~}Bye.\n",
      "This sentence is in ASCII.\nThe next sentence is in GB.~\n~{<:Ky2;S{#,NpJ)l6HK!#~}~\nBye.\n",
      "ab~~cd~\nef\n",                              // among plain ASCII, after a tilde pair
      std::string(1022, 'a') + "~\nb~{<!~}\n",       // the tilde ends a 1023-byte piece
      std::string(1021, 'a') + "~~~\nb\n",           // a tilde pair, then one ending the piece
      "~\n~\nlast line~\n",                         // at the start and at the end of the input
  };
  CommandResult verdict =
      judge_readings(dir, convert_both_line_ends(dir, texts, "hz", "hz", {{"-gb", "gb2312"}, {"-b5", "big5"}}));
  EXPECT_EQ(verdict.status, 0) << verdict.out;
}

// GB and BIG5 text keeps a tilde before a line end (and BIG5 to HZ or GB to
// HZ writes it as "~~", which Python reads as one tilde).
TEST(GbAndBig5Input, TildesBeforeLineEndsKept) {
  const std::string long_line = std::string(1022, 'a') + "~\nb~\n";
  {
    TempDir dir;
    const std::vector<std::string> texts = {"\xD6\xD0~\n\xCE\xC4~\n~\n", long_line};  // 中~ 文~ ~
    CommandResult verdict = judge_readings(
        dir, convert_both_line_ends(dir, texts, "gb", "gb2312", {{"-b5", "big5"}, {"-hz", "hz"}}));
    EXPECT_EQ(verdict.status, 0) << verdict.out;
  }
  {
    TempDir dir;
    const std::vector<std::string> texts = {"\xA4\xA4~\n\xA4\xE5~\n~\n", long_line};  // 中~ 文~ ~
    CommandResult verdict = judge_readings(
        dir, convert_both_line_ends(dir, texts, "b5", "big5", {{"-gb", "gb2312"}, {"-hz", "hz"}}));
    EXPECT_EQ(verdict.status, 0) << verdict.out;
  }
}

// Exact bytes where Python's reader cannot judge: a tilde, CR and LF on
// either side of the end of a read from the file, a tilde that ends the
// input, a tilde before a line end inside a passage.
TEST(TildeBeforeLineEnd, ExactBytes) {
  // Lines of 80 bytes, then a shorter one, so that the tilde of "~" CR LF
  // is the byte `at`.
  auto lines_up_to = [](size_t at) {
    std::string text;
    while (at - text.size() > 200) text += std::string(78, 'x') + "\r\n";
    return text + std::string(at - text.size(), 'y');
  };
  struct Case {
    std::string input;
    const char* extension;
    const char* option;
    std::string output;
  };
  std::vector<Case> cases;
  for (size_t before_end : {1, 2, 3}) {  // the tilde, the CR or the LF ends the first read
    std::string head = lines_up_to(TEXT_READ_BUFFER_SIZE - before_end);
    cases.push_back({head + "~\r\nz\r\n", "hz", "-gb", head + "z\r\n"});
    cases.push_back({head + "~\r\n~{VP~}\r\n", "hz", "-b5", head + "\xA4\xA4\r\n"});  // 中
    cases.push_back({head + "~\r\nz\r\n", "gb", "-b5", head + "~\r\nz\r\n"});
  }
  cases.push_back({"ab~", "hz", "-gb", "ab~"});
  cases.push_back({"ab~\r\n", "hz", "-gb", "ab"});
  cases.push_back({"~{<!~\r\n=!~}\r\n", "hz", "-gb", "\xBC\xA1\r\n\xBD\xA1\r\n"});
  TempDir dir;
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    std::string input = name(static_cast<int>(i), c.extension);
    write_file(dir.file(input), c.input);
    std::string output = "out-" + name(static_cast<int>(i), c.option + 1);
    RunResult r = run_in(dir, {"-v", c.option, input, output});
    ASSERT_EQ(r.status, 0) << input << " " << r.err;
    std::string got = read_file(dir.file(output));
    EXPECT_TRUE(got == c.output) << input << ": " << got.size() << " bytes, " << c.output.size()
                                 << " expected, tail " << got.substr(got.size() < 16 ? 0 : got.size() - 16);
  }
}

}  // namespace
