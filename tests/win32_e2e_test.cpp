// End-to-end runs of the Windows build, hanswap.exe, through a runner (wine):
// the "/" options, backslash paths, the system's wildcard search with its
// attribute word, files opened through the Windows API, and key events from
// a Windows console. Skipped when HANSWAP_RUNNER is not set; the
// tests/run_wine_tests.sh script sets it up.
//
// Some inputs stand in for faults that a Windows disk shows rarely: under
// wine, a Unix socket is a file the search lists but no one can open, and
// Z:\dev\full and Z:\proc\self\mem fail their writes and reads.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

const std::string HZ_TEXT = "a ~{<!=!~} b\n~~\n";
const std::string GB_OF_HZ = "a \xBC\xA1\xBD\xA1 b\n~\n";
const std::string GB_TEXT = "x\xB0\xA1y\n";
const std::string SKIPPING = "Same type or non-encoded input, skipping ";

class Win32Test : public testing::Test {
 protected:
  void SetUp() override {
    if (!hanswap_runner()) GTEST_SKIP() << "HANSWAP_RUNNER is not set: no Windows build to run";
  }
};

using Win32Options = Win32Test;
using Win32Paths = Win32Test;
using Win32Search = Win32Test;
using Win32Files = Win32Test;
using Win32Prompt = Win32Test;

RunResult run_in(const TempDir& dir, const std::vector<std::string>& args) {
  return run_hanswap(args, {.cwd = dir.path});
}

// Runs another program of the runner's world (such as wine's attrib) in the
// directory; gives its exit status and standard output.
struct BesideResult {
  int status = -1;
  std::string out;
};

BesideResult run_beside(const TempDir& dir, std::vector<std::string> args) {
  args.insert(args.begin(), hanswap_runner());
  TempDir capture;
  std::string out_path = capture.file("stdout");
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDONLY);
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    dup2(null, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    if (chdir(dir.path.c_str()) != 0) _exit(120);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(122);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  BesideResult result;
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = read_file(out_path);
  return result;
}

TEST_F(Win32Options, LeadingSlashMarksAnOption) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
  };
  const std::string usage_line =
      "usage:\t hanswap [-h] [-v] [-p] [-r] [-jN] [-c] [-lf|-crlf] [-bom] [-fgb|-fb5|-fhz|-fu8] "
      "[-hz|-gb|-b5|-u8] input [output]\n";
  const Case cases[] = {
      {{"/?"}, 0, "Program converts HZ, GB, BIG5 and UTF-8 encoded files to the specified encoding format\n"},
      {{"/h", "a", "b", "c"}, 0, "Program converts"},
      {{"/gb", "/b5", "a.hz"}, 255, "check '-hz|-gb|-b5|-u8' options\n" + usage_line},
      {{"-gb", "/x", "a.hz"}, 255, "check '-hz|-gb|-b5|-u8' options\n" + usage_line},
      // An absolute POSIX path is an option here, an unknown one.
      {{"/v", "/tmp/a.hz"}, 255, "check '-hz|-gb|-b5|-u8' options\n" + usage_line},
      {{"/HZ", "a.hz"}, 255, "check '-hz|-gb|-b5|-u8' options\n" + usage_line},
  };
  for (const Case& c : cases) {
    RunResult r = run_hanswap(c.args);
    EXPECT_EQ(r.status, c.status) << c.args[0];
    EXPECT_EQ(r.out.substr(0, crlf(c.out).size()), crlf(c.out)) << c.args[0];
    EXPECT_EQ(r.err, "") << c.args[0];
  }

  TempDir dir;
  write_file(dir.file("a.hz"), HZ_TEXT);
  RunResult r = run_in(dir, {"/v", "/gb", "a.hz"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(read_file(dir.file("a.gb")), crlf(GB_OF_HZ));
}

TEST_F(Win32Paths, InputDirectoryEndsAtTheLastSeparator) {
  TempDir dir;
  mkdir(dir.file("in").c_str(), 0755);
  mkdir(dir.file("in/sub").c_str(), 0755);
  write_file(dir.file("in/sub/a.hz"), HZ_TEXT);
  write_file(dir.file("in/sub/g.gb"), GB_TEXT);
  struct Case {
    std::string pattern;
    std::string input_path;
  };
  const Case cases[] = {
      {"in\\sub\\a.hz", "in\\sub\\a.hz"},
      {"in\\sub\\*.hz", "in\\sub\\a.hz"},
      {"in/sub\\?.hz", "in/sub\\a.hz"},
      {"in\\sub/a.*z", "in\\sub/a.hz"},
  };
  for (const Case& c : cases) {
    RunResult r = run_in(dir, {"-gb", c.pattern});
    EXPECT_EQ(r.status, 0) << c.pattern;
    EXPECT_EQ(r.out, crlf("Converting " + c.input_path + " to a.gb...\n")) << c.pattern;
    EXPECT_EQ(read_file(dir.file("a.gb")), crlf(GB_OF_HZ)) << c.pattern;
  }
  // The skip message names the match alone, without its directory.
  RunResult r = run_in(dir, {"-gb", "in\\sub\\g.gb"});
  EXPECT_EQ(r.out, crlf(SKIPPING + "g.gb\n"));
}

TEST_F(Win32Paths, OutputDirectoryGetsOneBackslash) {
  struct Case {
    std::string output_arg;
    std::string output_path;
  };
  const Case cases[] = {
      {"out", "out\\a.gb"},
      {"out\\", "out\\a.gb"},
      {"out/", "out/a.gb"},
      {"in\\..\\out", "in\\..\\out\\a.gb"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    mkdir(dir.file("in").c_str(), 0755);
    mkdir(dir.file("out").c_str(), 0755);
    write_file(dir.file("in/a.hz"), HZ_TEXT);
    RunResult r = run_in(dir, {"-gb", "in\\*.hz", c.output_arg});
    EXPECT_EQ(r.status, 0) << c.output_arg;
    EXPECT_EQ(r.out, crlf("Converting in\\a.hz to " + c.output_path + "...\n")) << c.output_arg;
    EXPECT_EQ(read_file(dir.file("out/a.gb")), crlf(GB_OF_HZ)) << c.output_arg;
  }
}

TEST_F(Win32Paths, SingleOutputIsTheArgumentUnchanged) {
  TempDir dir;
  mkdir(dir.file("in").c_str(), 0755);
  mkdir(dir.file("out").c_str(), 0755);
  write_file(dir.file("in/a.gb"), "first\n");
  write_file(dir.file("in/b.gb"), "second\xB0\xA1\n");
  RunResult r = run_in(dir, {"-hz", "in\\*.gb", "out\\all"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, crlf("Converting in\\a.gb to out\\all...\nConverting in\\b.gb to out\\all...\n"));
  EXPECT_EQ(read_file(dir.file("out/all")), crlf("first\nsecond~{0!~}\n"));

  r = run_in(dir, {"-hz", "in\\a.gb", "no\\such\\dir\\x.hz"});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, crlf("Failed to create no\\such\\dir\\x.hz\n"));
}

TEST_F(Win32Search, IgnoresLetterCaseNamesAsFound) {
  TempDir dir;
  write_file(dir.file("a.gb"), GB_TEXT);
  write_file(dir.file("B.Gb"), GB_TEXT);
  write_file(dir.file("c.hz"), HZ_TEXT);
  RunResult r = run_in(dir, {"-hz", "*.GB", "all.hz"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, crlf("Converting a.gb to all.hz...\nConverting B.Gb to all.hz...\n"));
  // A name without wildcards is the file's own name once found.
  r = run_in(dir, {"-gb", "C.HZ"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, crlf("Converting c.hz to c.gb...\n"));
}

// Windows drops a trailing "." or " " from a plain path, so that "memo."
// would open "memo". Such names, listed by a wildcard or given alone, are
// opened as they stand and convert as on POSIX.
TEST_F(Win32Search, DotOrSpaceEndingOpenedAsListed) {
  const std::string big5_text = "y\xA4\x40\n";      // 一
  const std::string gb_of_big5 = "y\xD2\xBB\n";
  const std::string big5_of_gb = "x\xB0\xDAy\n";    // 啊
  TempDir dir;
  mkdir(dir.file("in").c_str(), 0755);
  write_file(dir.file("in/memo."), GB_TEXT);
  write_file(dir.file("in/memo"), big5_text);
  write_file(dir.file("in/note "), GB_TEXT);
  RunResult r = run_in(dir, {"in\\*"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read_file(dir.file("memo.b5")), crlf(big5_of_gb));
  EXPECT_EQ(read_file(dir.file("memo.gb")), crlf(gb_of_big5));
  EXPECT_EQ(read_file(dir.file("note .b5")), crlf(big5_of_gb));

  r = run_in(dir, {"-hz", "in\\memo."});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, crlf("Converting in\\memo. to memo.hz...\n"));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read_file(dir.file("memo.hz")), crlf("x~{0!~}y\n"));
  r = run_hanswap({"-hz", "note "}, {.cwd = dir.file("in")});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, crlf("Converting note  to note .hz...\n"));
  EXPECT_EQ(read_file(dir.file("in/note .hz")), crlf("x~{0!~}y\n"));
}

TEST_F(Win32Search, NeverDotOrDotDot) {
  TempDir dir;
  mkdir(dir.file("empty").c_str(), 0755);
  mkdir(dir.file("one").c_str(), 0755);
  write_file(dir.file("one/a.hz"), HZ_TEXT);
  RunResult r = run_in(dir, {"-gb", "empty\\*"});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, crlf("check 'empty\\*' again\n"));
  r = run_in(dir, {"-gb", "one\\*", "out"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, crlf("Converting one\\a.hz to out...\n"));
  EXPECT_EQ(r.err, "");
}

TEST_F(Win32Search, DirectoriesPassedOverHiddenTaken) {
  TempDir dir;
  mkdir(dir.file("d.gb").c_str(), 0755);
  write_file(dir.file(".hidden.gb"), GB_TEXT);  // hidden, as wine shows dot files
  write_file(dir.file("readonly.gb"), GB_TEXT);
  chmod(dir.file("readonly.gb").c_str(), 0444);
  RunResult r = run_in(dir, {"*.gb"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, crlf("Converting .hidden.gb to .hidden.b5...\n"
                        "Converting readonly.gb to readonly.b5...\n"));
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(file_exists(dir.file("d.b5")));
  // A pattern naming a directory whole is no match.
  r = run_in(dir, {"d.gb"});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, crlf("check 'd.gb' again\n"));
}

TEST_F(Win32Search, SystemFilePassedOver) {
  TempDir dir;
  write_file(dir.file("a.gb"), GB_TEXT);
  write_file(dir.file("system.gb"), GB_TEXT);
  ASSERT_EQ(run_beside(dir, {"attrib", "+s", "system.gb"}).status, 0);
  // wine keeps the attribute in an extended attribute of the Unix file.
  BesideResult listed = run_beside(dir, {"attrib", "system.gb"});
  if (listed.out.substr(0, 12).find('S') == std::string::npos)
    GTEST_SKIP() << "this file system cannot hold the system attribute: " << listed.out;
  RunResult r = run_in(dir, {"*.gb"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, crlf("Converting a.gb to a.b5...\n"));
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(file_exists(dir.file("system.b5")));
}

// A Unix socket: listed by the search, refused by every open.
void make_unopenable_file(const std::string& path) {
  int s = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(s, 0);
  struct sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, path.c_str());
  ASSERT_EQ(bind(s, reinterpret_cast<struct sockaddr*>(&address), sizeof address), 0);
  close(s);
}

TEST_F(Win32Files, InputNotOpenedEndsTheRunWithMinusOne) {
  TempDir dir;
  write_file(dir.file("a.hz"), HZ_TEXT);
  make_unopenable_file(dir.file("b.hz"));
  write_file(dir.file("c.hz"), HZ_TEXT);
  RunResult r = run_in(dir, {"-gb", "*.hz"});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out, crlf("Converting a.hz to a.gb...\n"));
  EXPECT_EQ(r.err, crlf("Cannot open b.hz\n"));
  EXPECT_EQ(read_file(dir.file("a.gb")), crlf(GB_OF_HZ));
  EXPECT_FALSE(file_exists(dir.file("c.gb")));
}

TEST_F(Win32Files, FailedWriteAndReadGiveMinusOne) {
  TempDir dir;
  write_file(dir.file("a.hz"), HZ_TEXT);
  // A device is written in place, never replaced through a temporary file.
  write_file(dir.file("a.gb"), "old");
  RunResult r = run_hanswap({"-gb", "a.hz", "Z:\\dev\\full"}, {.cwd = dir.path, .private_dev = true});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, crlf("Failed to write Z:\\dev\\full\n"));
  EXPECT_TRUE(machine_dev_is_intact());
  for (std::vector<std::string> args : {std::vector<std::string>{"-gb", "Z:\\proc\\self\\mem"},
                                        {"Z:\\proc\\self\\mem"}}) {
    r = run_in(dir, args);
    EXPECT_EQ(r.status, 255) << args.size();
    EXPECT_EQ(r.err, crlf("Failed to read Z:\\proc\\self\\mem\n")) << args.size();
  }
}

// An output never replaces a match of the run, and a single output never
// names another encoding; a replaced output is put in place whole, with no
// temporary file left.
TEST_F(Win32Files, OutputsSpareInputsAndReplaceWhole) {
  TempDir dir;
  write_file(dir.file("a.gb"), GB_TEXT);
  write_file(dir.file("a.b5"), "\xc0\x59\xbe\x76\n");
  write_file(dir.file("h.hz"), HZ_TEXT);
  write_file(dir.file("h.gb"), "old");
  RunResult r = run_in(dir, {"a.*"});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, crlf("Cannot convert a.b5 into a.gb, an input of this run\n"
                        "Cannot convert a.gb into a.b5, an input of this run\n"));
  EXPECT_EQ(read_file(dir.file("a.gb")), GB_TEXT);
  r = run_in(dir, {"h.hz", "out.gb"});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, crlf("Cannot convert h.hz into out.gb, which names another encoding\n"));
  EXPECT_FALSE(file_exists(dir.file("out.gb")));
  r = run_in(dir, {"-gb", "h.hz"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(read_file(dir.file("h.gb")), crlf(GB_OF_HZ));
  EXPECT_EQ(list_names(dir.path), (std::vector<std::string>{"a.b5", "a.gb", "h.gb", "h.hz"}));
}

TEST_F(Win32Files, ExistingOutputReplacedHiddenOneToo) {
  TempDir dir;
  write_file(dir.file("a.hz"), HZ_TEXT);
  write_file(dir.file(".h.hz"), HZ_TEXT);
  write_file(dir.file("a.gb"), std::string(10000, 'x'));
  write_file(dir.file(".h.gb"), std::string(10000, 'x'));
  RunResult r = run_in(dir, {"-gb", "*.hz"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read_file(dir.file("a.gb")), crlf(GB_OF_HZ));
  EXPECT_EQ(read_file(dir.file(".h.gb")), crlf(GB_OF_HZ));
}

// UTF-8 each way: GB to UTF-8 with CR LF line ends, Windows' own (LF with
// "-lf"), and back.
TEST_F(Win32Files, Utf8EachWay) {
  TempDir dir;
  write_file(dir.file("a.gb"), "\xC4\xE3\xBA\xC3 ~\n");       // 你好 ~
  write_file(dir.file("b.utf8"), "\xE4\xBD\xA0\xE5\xA5\xBD\n");  // 你好
  RunResult r = run_in(dir, {"-u8", "-lf", "a.gb"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir.file("a.utf8")), "\xE4\xBD\xA0\xE5\xA5\xBD ~\n");
  r = run_in(dir, {"-u8", "a.gb"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir.file("a.utf8")), "\xE4\xBD\xA0\xE5\xA5\xBD ~\r\n");
  r = run_in(dir, {"/gb", "b.utf8"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir.file("b.gb")), "\xC4\xE3\xBA\xC3\r\n");
}

// "-" reads standard input, from a pipe or a file, and "-c" writes every
// match onto standard output; nothing is skipped.
TEST_F(Win32Files, StandardInputAndOutput) {
  TempDir dir;
  write_file(dir.file("a.gb"), "\xC4\xE3\xBA\xC3\n");  // 你好
  write_file(dir.file("b.txt"), "plain\n");
  for (bool pipe : {true, false}) {
    RunResult r = run_hanswap({"/u8", "-"}, {.cwd = dir.path, .stdin_file = dir.file("a.gb"), .stdin_pipe = pipe});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\xE4\xBD\xA0\xE5\xA5\xBD\r\n") << pipe;
  }
  RunResult r = run_in(dir, {"-c", "-u8", "-lf", "*"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "\xE4\xBD\xA0\xE5\xA5\xBD\nplain\n");
  r = run_hanswap({"-fgb", "-", "out\\"}, {.cwd = dir.path, .stdin_file = dir.file("a.gb"), .stdin_pipe = true});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir.file("out/stdin.b5")), "\xA7\x41\xA6\x6E\r\n");
}

TEST_F(Win32Prompt, NoConsoleFailsAtTheFirstQuestion) {
  TempDir dir;
  write_file(dir.file("a.gb"), GB_TEXT);
  RunResult r = run_in(dir, {"-p", "a.gb"});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out, "Converting a.gb inpath? (Y/N)");
  EXPECT_EQ(r.err, crlf("Cannot read a key from the terminal\n"));
  EXPECT_FALSE(file_exists(dir.file("a.b5")));
}

// ---- A real console: wine makes one of a pseudo-terminal ----

// A guard against a hang only; no test depends on how long anything takes.
constexpr auto PATIENCE = std::chrono::seconds(60);

// The terminal shows the console's text among escape sequences (ESC [ ...),
// and spaces as cursor moves; the visible characters are what is left.
std::string visible_characters(const std::string& shown) {
  std::string visible;
  for (size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] == '\x1b' && i + 1 < shown.size() && shown[i + 1] == '[') {
      i += 2;
      while (i < shown.size() && !(shown[i] >= 0x40 && shown[i] <= 0x7E)) ++i;
      continue;
    }
    if (shown[i] != ' ' && shown[i] != '\r' && shown[i] != '\n') visible += shown[i];
  }
  return visible;
}

size_t count_of(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

struct ConsoleRun {
  int status = -1;
  std::string visible;
};

// Runs the program with a fresh pseudo-terminal as its controlling terminal
// and all three standard streams: wine's console then takes its key events
// from what is typed there (it reads none while standard input is elsewhere).
// The keys are typed one at a time, each once its question is on the screen.
ConsoleRun run_on_console(const TempDir& dir, const std::vector<std::string>& args,
                          const std::vector<std::string>& keys) {
  ConsoleRun run;
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return run;
  std::vector<std::string> copies{hanswap_runner(), hanswap_binary()};
  copies.insert(copies.end(), args.begin(), args.end());
  pid_t pid = fork();
  if (pid == 0) {
    close(master);
    setsid();
    if (ioctl(slave, TIOCSCTTY, 0) != 0) _exit(123);
    dup2(slave, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
    dup2(slave, STDERR_FILENO);
    close(slave);
    if (chdir(dir.path.c_str()) != 0) _exit(120);
    std::vector<char*> argv;
    for (auto& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(122);
  }
  close(slave);
  std::string shown;
  size_t typed = 0;
  auto give_up = std::chrono::steady_clock::now() + PATIENCE;
  int status = 0;
  bool ended = false;
  while (!ended) {
    struct pollfd ready = {master, POLLIN, 0};
    if (poll(&ready, 1, 50) > 0) {
      char buffer[4096];
      ssize_t got = read(master, buffer, sizeof buffer);
      if (got > 0) shown.append(buffer, static_cast<size_t>(got));
    }
    if (typed < keys.size() && count_of(visible_characters(shown), "(Y/N)") > typed) {
      if (write(master, keys[typed].data(), keys[typed].size()) < 0) break;
      ++typed;
    }
    ended = waitpid(pid, &status, WNOHANG) == pid;
    if (!ended && std::chrono::steady_clock::now() > give_up) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ADD_FAILURE() << "no end in sight; the terminal showed: " << visible_characters(shown);
      break;
    }
  }
  close(master);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.visible = visible_characters(shown);
  return run;
}

TEST_F(Win32Prompt, KeysFromTheConsoleAnswerEachQuestion) {
  TempDir dir;
  write_file(dir.file("a.gb"), GB_TEXT);
  write_file(dir.file("b.gb"), GB_TEXT);
  write_file(dir.file("c.gb"), GB_TEXT);
  write_file(dir.file("d.gb"), GB_TEXT);
  // n passes a.gb over; Shift+Y (a Shift key event without a character
  // first, and key-up events after each key) converts b.gb, y converts
  // c.gb; Ctrl+C comes as the character 3, which ends the run with status 0.
  ConsoleRun run = run_on_console(dir, {"-p", "*.gb"}, {"n", "Y", "y", "\x03"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(count_of(run.visible, "(Y/N)"), 4u) << run.visible;
  EXPECT_FALSE(file_exists(dir.file("a.b5")));
  EXPECT_TRUE(file_exists(dir.file("b.b5")));
  EXPECT_TRUE(file_exists(dir.file("c.b5")));
  EXPECT_FALSE(file_exists(dir.file("d.b5")));
}

}  // namespace
