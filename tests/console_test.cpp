// Console messages: the expansion of formats, LF as CR LF, the buffering of
// a redirected stream against a terminal, and the order of the two streams
// in one file. Each case prints from a child process, whose standard
// streams are set up first, as the program's are at its start.
#include "io/console.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>

#include "tests/test_support.h"

namespace {

// Runs body in a child whose standard output and standard error both go to
// one file, then gives the file's bytes and the child's wait status.
struct ChildResult {
  std::string bytes;
  int status = 0;
};

ChildResult run_into_one_file(const std::function<void()>& body) {
  TempDir dir;
  std::string path = dir.file("out");
  pid_t pid = fork();
  if (pid == 0) {
    int out = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
    close(out);
    body();
    _exit(0);
  }
  ChildResult result;
  waitpid(pid, &result.status, 0);
  result.bytes = read_file(path);
  return result;
}

struct FormatCase {
  const char* what;
  const char* format;
  const char* first;
  const char* second;
  std::string expected;
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.what; }

class ConsoleFormat : public testing::TestWithParam<FormatCase> {};

TEST_P(ConsoleFormat, Expands) {
  const FormatCase& c = GetParam();
  ChildResult result = run_into_one_file([&c] {
    print_stdout(c.format, c.first, c.second);
    flush_console_streams();
  });
  EXPECT_EQ(result.bytes, c.expected);
}

const FormatCase FORMATS[] = {
    {"high bytes of arguments kept", "Converting %s to %s...\n", "\xc4\xe3\xba\xc3.gb",
     "\xa7\x41.b5", "Converting \xc4\xe3\xba\xc3.gb to \xa7\x41.b5...\r\n"},
    {"LF in an argument", "check '%s' again\n", "a\nb", "", "check 'a\r\nb' again\r\n"},
    {"tabs kept, LF as CR LF", "  -v\t\toptional\n\t\tmore\n\n", "", "",
     "  -v\t\toptional\r\n\t\tmore\r\n\r\n"},
    {"%% (double percent sign)", "100%% done", "", "", "100% done"},
    {"other conversions as written", "%d %x %5s %", "", "", "%d %x %5s %"},
    {"an empty argument", "[%s]", "", "", "[]"},
};
INSTANTIATE_TEST_SUITE_P(, ConsoleFormat, testing::ValuesIn(FORMATS),
                         [](const testing::TestParamInfo<FormatCase>& case_info) { return test_name_of(case_info.param.what); });

TEST(ConsoleBuffering, LongMessagesReachAFileWhole) {
  // LFs placed so that some fall on the buffer's last byte and first byte.
  std::string message;
  std::string expected;
  for (int i = 0; i < 3000; ++i) {
    std::string piece = i % 2 ? "abcdefg\n" : "\n";
    message += piece;
    expected += i % 2 ? "abcdefg\r\n" : "\r\n";
  }
  ChildResult result = run_into_one_file([&message] {
    print_stdout("%s", message.c_str());
    print_stdout("%s|%s", message.c_str(), message.c_str());
    flush_console_streams();
  });
  EXPECT_EQ(result.bytes, expected + expected + "|" + expected);
}

// Standard output is written out before every message to standard error,
// which goes out at once: a file that holds both keeps the order of events.
TEST(ConsoleBuffering, SharedFileKeepsTheOrder) {
  ChildResult result = run_into_one_file([] {
    print_stderr("Cannot open %s\n", "a.gb");
    print_stdout("Same type or non-encoded input, skipping %s\n", "b.gb");
    print_stderr("Failed to create %s\n", "c.b5");
    print_stdout("line %s", "two");
    flush_console_streams();
  });
  EXPECT_EQ(result.bytes,
            "Cannot open a.gb\r\nSame type or non-encoded input, skipping b.gb\r\n"
            "Failed to create c.b5\r\nline two");
}

// On a terminal each message is written out before the call returns: the
// child ends at once after it (no flush), and the text is there.
TEST(ConsoleTerminal, MessageOnScreenWhenCallReturns) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  struct termios mode;
  ASSERT_EQ(tcgetattr(slave, &mode), 0);
  mode.c_oflag &= ~OPOST;  // so that the pty shows the program's own bytes
  ASSERT_EQ(tcsetattr(slave, TCSANOW, &mode), 0);
  pid_t pid = fork();
  if (pid == 0) {
    close(master);
    dup2(slave, STDOUT_FILENO);
    dup2(slave, STDERR_FILENO);
    close(slave);
    print_stdout("Converting %s inpath? (Y/N)", "a.gb");
    print_stderr("Cannot open %s\n", "a.gb");
    print_stdout("\n");
    _exit(0);
  }
  close(slave);
  std::string shown;
  char buffer[256];
  for (;;) {
    ssize_t got = read(master, buffer, sizeof buffer);
    if (got > 0) {
      shown.append(buffer, static_cast<size_t>(got));
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EIO once the child has closed the terminal
    }
  }
  close(master);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(shown, "Converting a.gb inpath? (Y/N)Cannot open a.gb\r\n\r\n");
}

// Through the program: a match that would be converted into itself is
// reported on standard error before a later match's skip message on
// standard output, and a log of both holds them in that order.
TEST(ConsoleProgram, LogOfBothStreamsKeepsTheOrder) {
  TempDir dir;
  write_file(dir.file("a.hz"), "~{Dc:C~}\n");
  write_file(dir.file("b.gb"), "\xc4\xe3\xba\xc3\n");
  RunResult run = run_hanswap({"-gb", "*", "a.hz"}, {.cwd = dir.path, .merge_stderr = true});
  EXPECT_EQ(run.status, 255);  // a refused match fails the run
  EXPECT_EQ(run.out,
            "Cannot convert a.hz into itself\r\n"
            "Same type or non-encoded input, skipping b.gb\r\n");
}

// A reader that has gone away costs the messages, not the conversion: the
// run goes on, and the lost messages make its status -1.
TEST(ConsoleProgram, ClosedStdoutFailsStatusNotRun) {
  TempDir dir;
  write_file(dir.file("a.gb"), "\xc4\xe3\xba\xc3\n");
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  std::vector<std::string> command = hanswap_command({"-hz", "a.gb"});
  std::vector<char*> argv;
  for (auto& word : command) argv.push_back(word.data());
  argv.push_back(nullptr);
  // The read end goes before the fork, so that the child's first write
  // already finds no reader.
  close(pipe_ends[0]);
  pid_t pid = fork();
  if (pid == 0) {
    int in = open("/dev/null", O_RDONLY);
    dup2(in, STDIN_FILENO);
    dup2(pipe_ends[1], STDOUT_FILENO);
    dup2(pipe_ends[1], STDERR_FILENO);
    if (chdir(dir.path.c_str()) != 0) _exit(120);
    signal(SIGPIPE, SIG_DFL);
    execvp(argv[0], argv.data());
    _exit(122);
  }
  close(pipe_ends[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 255);
  EXPECT_EQ(read_file(dir.file("a.hz")), "~{Dc:C~}\r\n");
}

}  // namespace
