// Hostile inputs and situations through the real binary: binary data, huge
// files and lines, odd names, files that cannot be read or listed. Each run
// must end with a clear message or a correct result, never a crash or hang.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>
#include <string>

#include "engine/code_tables.h"
#include "tests/convert_model.h"
#include "tests/engine_spans.h"
#include "tests/test_support.h"
#include "tests/text_reference.h"

namespace {

// Random bytes, with one 0x1A only, near the end, so that most of the file
// is converted: every conversion gives what the model of the converter
// gives for the bytes a text-mode read delivers, with CR LF line ends.
TEST(Hostile, BinaryFilesInEveryConversion) {
  TempDir dir;
  std::mt19937 rng(7);
  std::string bytes(1 << 20, '\0');
  for (char& c : bytes) {
    c = static_cast<char>(rng());
    if (c == '\x1a') c = '\x1b';
  }
  bytes[bytes.size() - 1000] = '\x1a';
  const std::string delivered = reference_delivered(bytes);
  // The matches of "bin*" in ascending order, each with its source.
  const struct {
    const char* name;
    EncodingType source;
  } matches[] = {{"bin", detect_in_spans(delivered).encoding}, {"bin.b5", ENC_BIG5}, {"bin.gb", ENC_GB},
                 {"bin.hz", ENC_HZ}};
  for (const auto& match : matches) write_file(dir.file(match.name), bytes);
  const struct {
    const char* option;
    EncodingType target;
  } targets[] = {{"-hz", ENC_HZ}, {"-gb", ENC_GB}, {"-b5", ENC_BIG5}};
  for (const auto& t : targets) {
    RunResult r = run_hanswap({"-v", t.option, "bin*", "out"}, {.cwd = dir.path});
    EXPECT_EQ(r.status, 0) << t.option << r.err;
    EXPECT_EQ(r.err, "") << t.option;
    std::string expected;
    for (const auto& match : matches) {
      if (match.source == t.target) continue;
      for (const std::string& w : model_convert(delivered, {match.source, t.target}))
        expected += reference_crlf(w);
    }
    std::string out = read_file(dir.file("out"));
    EXPECT_GT(out.size(), delivered.size() / 2) << t.option;
    EXPECT_TRUE(out == expected) << t.option << ": " << out.size() << " bytes, " << expected.size()
                                 << " expected";
  }
}

TEST(Hostile, FileBeyondFourGibibytes) {
  TempDir dir;
  std::string path = dir.file("big.hz");
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  const std::string tail = "\n~{<!~}end\n";
  const off_t offset = (off_t{4} << 30) + 12345;
  ASSERT_EQ(pwrite(fd, tail.data(), tail.size(), offset), static_cast<ssize_t>(tail.size()));
  close(fd);
  RunResult r = run_hanswap({"-v", "-gb", "big.hz"}, {.cwd = dir.path});
  EXPECT_EQ(r.status, 0) << r.err;
  // The zero bytes end the handling of their pieces (the LF after them too);
  // the text past 4 GiB arrives whole.
  EXPECT_EQ(read_file(dir.file("big.gb")), crlf("\xBC\xA1" "end\n"));
}

TEST(Hostile, LineOfManyMegabytes) {
  TempDir dir;
  std::string line;
  std::string expected = "~{";
  for (int i = 0; i < (8 << 20); ++i) {
    line += "\xB0\xA1";
    expected += "0!";
  }
  write_file(dir.file("long.gb"), line);
  RunResult r = run_hanswap({"-v", "-hz", "long.gb"}, {.cwd = dir.path});
  EXPECT_EQ(r.status, 0) << r.err;
  // One run across every 1023-byte piece, left open at the end of the input.
  EXPECT_TRUE(read_file(dir.file("long.hz")) == expected);
}

TEST(Hostile, CtrlZAsTheFirstByte) {
  TempDir dir;
  write_file(dir.file("z.hz"), "\x1A~{<!~}\n");
  write_file(dir.file("z"), "\x1A\xB0\xA1\n");
  RunResult r = run_hanswap({"-gb", "z.hz"}, {.cwd = dir.path});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(read_file(dir.file("z.gb")), "");
  r = run_hanswap({"z"}, {.cwd = dir.path});  // detection sees nothing
  EXPECT_EQ(r.out, crlf("Same type or non-encoded input, skipping z\n"));
  EXPECT_FALSE(file_exists(dir.file("z.b5")));
}

TEST(Hostile, OddNames) {
  const std::string names[] = {"with space.hz", "new\nline.hz", "\xB0\xA1\xC4\xE3.hz", "-dash.hz",
                               "*star?.hz", "back\\slash.hz"};
  for (const std::string& name : names) {
    TempDir dir;
    write_file(dir.file(name), "~{<!~}\n");
    std::string base = name.substr(0, name.size() - 3);
    std::string arg = name[0] == '-' ? "./" + name : name;
    RunResult r = run_hanswap({"-gb", arg}, {.cwd = dir.path});
    EXPECT_EQ(r.status, 0) << name << r.out << r.err;
    EXPECT_EQ(r.out, crlf("Converting " + arg + " to " + base + ".gb...\n")) << name;
    EXPECT_EQ(read_file(dir.file(base + ".gb")), crlf("\xBC\xA1\n")) << name;
  }
}

TEST(Hostile, UnreadableAndUnlistable) {
  TempDir dir;
  mkdir(dir.file("locked").c_str(), 0755);
  write_file(dir.file("locked/a.hz"), "~{<!~}\n");
  chmod(dir.file("locked").c_str(), 0311);  // can enter, cannot list
  if (std::string why = why_cannot_run_as_nobody(); !why.empty()) GTEST_SKIP() << why;
  RunResult r = run_hanswap({"-gb", "locked/*.hz"}, {.cwd = dir.path, .as_nobody = true});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, crlf("check 'locked/*.hz' again\n"));
  // Named without a wildcard the file is still found and converted.
  r = run_hanswap({"-gb", "locked/a.hz"}, {.cwd = dir.path, .as_nobody = true});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir.file("a.gb")), crlf("\xBC\xA1\n"));
}

TEST(Hostile, DanglingLinkIsPassedOverNotCrashed) {
  TempDir dir;
  symlink("missing.hz", dir.file("dangling.hz").c_str());
  RunResult r = run_hanswap({"-gb", "*.hz"}, {.cwd = dir.path});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
}

}  // namespace
