// The HZ that the binary writes, judged by an outside reader: Python's hz
// codec decodes it (and rejects what RFC 1843 does not allow, such as "~~"
// inside a passage), and the text must be exactly the one converted. Only
// Python's decoder is used as the judge; its encoder is not.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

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

struct JudgeResult {
  int status;
  std::string out;
};

// Runs the judge in dir over pairs of (HZ file, expected GB2312 file).
JudgeResult judge(const TempDir& dir, const std::vector<std::pair<std::string, std::string>>& pairs) {
  write_file(dir.file("judge.py"), JUDGE);
  std::string command = "cd '" + dir.path + "' && python3 judge.py";
  for (const auto& [hz, want] : pairs) command += " '" + hz + "' '" + want + "'";
  command += " 2>&1";
  JudgeResult result{-1, {}};
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[512];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, got);
  result.status = pclose(pipe);
  return result;
}

std::string name(int i, const char* extension) {
  char text[32];
  std::snprintf(text, sizeof text, "t%02d.%s", i, extension);
  return text;
}

RunResult run_in(const TempDir& dir, const std::vector<std::string>& args) {
  return run_hanswap(args, {.cwd = dir.path});
}

TEST(HzOutput, PythonReadsBackGbTextWithTildesEverywhere) {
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
  JudgeResult verdict = judge(dir, pairs);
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
  JudgeResult verdict = judge(dir, pairs);
  EXPECT_EQ(verdict.status, 0) << verdict.out;
}

}  // namespace
