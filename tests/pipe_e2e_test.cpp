// hanswap in a pipe, through the binary: a closed pipe as its output.
// Python's codecs make the inputs and judge the text.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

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

// A reader that stops after the first bytes ("| head -1") ends the run as
// SIGPIPE ends a process: no message, no temporary file left.
TEST(ClosedPipe, EndsQuietlyAsBySigpipe) {
  TempDir dir;
  write_file(dir.file("big.gb"), large_gb_text());
  for (std::vector<std::string> args : {std::vector<std::string>{"-u8", "big.gb", "/dev/stdout"},
                                        {"-hz", "big.gb", "/dev/stdout"}}) {
    RunResult r = run_hanswap(args, {.cwd = dir.path, .stdout_pipe = true, .stdout_pipe_closed_after = 4096});
    EXPECT_EQ(r.status, 128 + SIGPIPE) << args[0];
    EXPECT_EQ(r.err, "") << args[0];
    EXPECT_EQ(r.out.substr(0, 6), args[0] == "-u8" ? "\xE4\xBD\xA0\xE5\xA5\xBD" : "~{Dc:C") << args[0];
    EXPECT_EQ(list_names(dir.path), std::vector<std::string>{"big.gb"}) << args[0];
  }
}

}  // namespace
