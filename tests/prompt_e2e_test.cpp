// The "-p" prompt end to end: the program runs with a pseudo-terminal as its
// controlling terminal and standard input from /dev/null, and the test types
// on the terminal once the program waits for a key in raw mode.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/test_support.h"

namespace {

const char GB_TEXT[] = "\xc4\xe3\xba\xc3\n";  // 你好
const char HZ_TEXT[] = "~{Dc:C~}\r\n";

// A guard against a hang only; no test depends on how long anything takes.
constexpr auto PATIENCE = std::chrono::seconds(20);

struct TerminalRun {
  pid_t pid = -1;
  int master = -1;
  std::string shown;        // every byte the program wrote to the terminal
  struct termios original;  // the terminal's mode before the run
};

std::vector<char*> argument_vector(std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return argv;
}

// Starts the program in a new session whose controlling terminal is a fresh
// pseudo-terminal; standard output and standard error go to it, standard
// input comes from /dev/null.
TerminalRun start_on_terminal(const std::vector<std::string>& args, const std::string& cwd) {
  TerminalRun run;
  int slave = -1;
  if (openpty(&run.master, &slave, nullptr, nullptr, nullptr) != 0) return run;
  // Without output processing the terminal shows the program's own bytes.
  struct termios mode;
  tcgetattr(slave, &mode);
  mode.c_oflag &= ~OPOST;
  tcsetattr(slave, TCSANOW, &mode);
  tcgetattr(slave, &run.original);
  std::vector<std::string> copies = hanswap_command(args);
  run.pid = fork();
  if (run.pid == 0) {
    close(run.master);
    setsid();
    if (ioctl(slave, TIOCSCTTY, 0) != 0) _exit(123);
    int in = open("/dev/null", O_RDONLY);
    dup2(in, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
    dup2(slave, STDERR_FILENO);
    close(slave);
    struct rlimit no_core = {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    if (chdir(cwd.c_str()) != 0) _exit(120);
    std::vector<char*> argv = argument_vector(copies);
    execvp(argv[0], argv.data());
    _exit(122);
  }
  close(slave);
  return run;
}

// Takes what the terminal has to show, waiting at most timeout_ms; false at
// the end of the output (the program has closed the terminal).
bool take_output(TerminalRun& run, int timeout_ms) {
  struct pollfd ready = {run.master, POLLIN, 0};
  int polled = poll(&ready, 1, timeout_ms);
  if (polled <= 0) return polled == 0 || errno == EINTR;
  char buffer[512];
  ssize_t got = read(run.master, buffer, sizeof buffer);
  if (got < 0 && errno == EINTR) return true;
  if (got <= 0) return false;  // EIO once no one has the terminal open
  run.shown.append(buffer, static_cast<size_t>(got));
  return true;
}

bool wait_until_shown(TerminalRun& run, const std::string& text) {
  auto give_up = std::chrono::steady_clock::now() + PATIENCE;
  while (run.shown.find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > give_up || !take_output(run, 100)) return false;
  }
  return true;
}

// The program switches the terminal to raw mode when it starts to wait for
// a key; keys typed before that would be echoed.
bool wait_until_raw(TerminalRun& run) {
  auto give_up = std::chrono::steady_clock::now() + PATIENCE;
  for (;;) {
    struct termios mode;
    if (tcgetattr(run.master, &mode) == 0 && !(mode.c_lflag & ICANON)) return true;
    if (std::chrono::steady_clock::now() > give_up) return false;
    take_output(run, 1);
  }
}

// Waits for the prompt of one match and for the key read under it.
bool wait_for_prompt(TerminalRun& run, const std::string& input_path) {
  return wait_until_shown(run, "Converting " + input_path + " inpath? (Y/N)") &&
         wait_until_raw(run);
}

// Types the keys once the program waits in raw mode. The prompt is shown
// before the key read sets the mode, and the mode is restored after each
// read, so keys sent a moment too early would be echoed by the terminal
// itself; a user's hands are never that fast.
void type(TerminalRun& run, const std::string& keys) {
  auto give_up = std::chrono::steady_clock::now() + PATIENCE;
  termios mode{};
  while (std::chrono::steady_clock::now() < give_up) {
    if (tcgetattr(run.master, &mode) == 0 && !(mode.c_lflag & (ECHO | ICANON))) break;
    usleep(1000);
  }
  ASSERT_EQ(write(run.master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
}

// Reads the rest of the output and waits for the program; its wait status.
int finish(TerminalRun& run) {
  auto give_up = std::chrono::steady_clock::now() + PATIENCE;
  while (std::chrono::steady_clock::now() < give_up && take_output(run, 100)) {
  }
  int status = 0;
  if (std::chrono::steady_clock::now() >= give_up) kill(run.pid, SIGKILL);
  waitpid(run.pid, &status, 0);
  return status;
}

void expect_mode_restored(const TerminalRun& run) {
  struct termios now;
  ASSERT_EQ(tcgetattr(run.master, &now), 0);
  EXPECT_EQ(now.c_lflag, run.original.c_lflag);
  EXPECT_EQ(now.c_iflag, run.original.c_iflag);
  EXPECT_EQ(now.c_oflag, run.original.c_oflag);
  EXPECT_EQ(now.c_cc[VMIN], run.original.c_cc[VMIN]);
  EXPECT_EQ(now.c_cc[VTIME], run.original.c_cc[VTIME]);
}

struct TwoGbFiles {
  TempDir dir;
  TwoGbFiles() {
    write_file(dir.file("a.gb"), GB_TEXT);
    write_file(dir.file("b.gb"), GB_TEXT);
  }
};

// Answers to the questions of a run over a.gb (and b.gb): each entry is a
// question awaited and the keys typed at it. "y" converts without a
// progress message, "n" passes the match over, and keys typed ahead answer
// the next questions, as on a console. The keys are never echoed.
struct AnswerCase {
  const char* what;
  std::vector<std::pair<std::string, std::string>> questions_and_keys;
  std::string shown;
  std::vector<std::string> converted;  // of a.hz, b.hz
};

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.what; }

class PromptAnswer : public testing::TestWithParam<AnswerCase> {};

TEST_P(PromptAnswer, ConvertsOnYes) {
  const AnswerCase& c = GetParam();
  TwoGbFiles files;
  TerminalRun run = start_on_terminal({"-p", "-hz", "*.gb"}, files.dir.path);
  for (const auto& [question, keys] : c.questions_and_keys) {
    ASSERT_TRUE(wait_for_prompt(run, question)) << run.shown;
    type(run, keys);
  }
  int status = finish(run);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(run.shown, c.shown);
  for (const char* name : {"a.hz", "b.hz"}) {
    bool wanted = std::find(c.converted.begin(), c.converted.end(), name) != c.converted.end();
    EXPECT_EQ(file_exists(files.dir.file(name)), wanted) << name;
    if (wanted) {
      EXPECT_EQ(read_file(files.dir.file(name)), HZ_TEXT) << name;
    }
  }
  expect_mode_restored(run);
  close(run.master);
}

const std::string BOTH_QUESTIONS = "Converting a.gb inpath? (Y/N)\r\nConverting b.gb inpath? (Y/N)\r\n";

INSTANTIATE_TEST_SUITE_P(
    , PromptAnswer,
    testing::Values(AnswerCase{"yes, then no", {{"a.gb", "y"}, {"b.gb", "n"}}, BOTH_QUESTIONS, {"a.hz"}},
                    AnswerCase{"no, then yes", {{"a.gb", "N"}, {"b.gb", "Y"}}, BOTH_QUESTIONS, {"b.hz"}},
                    AnswerCase{"both typed ahead", {{"a.gb", "ny"}}, BOTH_QUESTIONS, {"b.hz"}}),
    [](const testing::TestParamInfo<AnswerCase>& case_info) { return test_name_of(case_info.param.what); });

struct KeyCase {
  const char* key;
  std::string bytes;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.key; }

std::string key_name(const testing::TestParamInfo<KeyCase>& case_info) { return test_name_of(case_info.param.key); }

// Keys that end the run at once: nothing more is written, nothing created,
// and the program ends normally with status 0 (Ctrl+C included).
class PromptEndKey : public testing::TestWithParam<KeyCase> {};

TEST_P(PromptEndKey, EndsTheRunAtOnce) {
  TwoGbFiles files;
  TerminalRun run = start_on_terminal({"-p", "-hz", "*.gb"}, files.dir.path);
  ASSERT_TRUE(wait_for_prompt(run, "a.gb")) << run.shown;
  type(run, GetParam().bytes);
  int status = finish(run);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(run.shown, "Converting a.gb inpath? (Y/N)");
  EXPECT_FALSE(file_exists(files.dir.file("a.hz")));
  EXPECT_FALSE(file_exists(files.dir.file("b.hz")));
  expect_mode_restored(run);
  close(run.master);
}

INSTANTIATE_TEST_SUITE_P(, PromptEndKey,
                         testing::Values(KeyCase{"Esc", "\x1b"}, KeyCase{"Ctrl+C", "\x03"},
                                         KeyCase{"Enter", "\r"}, KeyCase{"Backspace", "\x7f"},
                                         KeyCase{"F1", "\x1bOP"}),
                         key_name);

// Keys whose codes are all 32 or above are passed over; the "y" typed
// after them still answers.
class PromptIgnoredKey : public testing::TestWithParam<KeyCase> {};

TEST_P(PromptIgnoredKey, PassedOver) {
  TempDir dir;
  write_file(dir.file("a.gb"), GB_TEXT);
  TerminalRun run = start_on_terminal({"-p", "-hz", "a.gb"}, dir.path);
  ASSERT_TRUE(wait_for_prompt(run, "a.gb")) << run.shown;
  type(run, GetParam().bytes + "y");  // in one go: both arrive while the mode is raw
  int status = finish(run);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(run.shown, "Converting a.gb inpath? (Y/N)\r\n");
  EXPECT_EQ(read_file(dir.file("a.hz")), HZ_TEXT);
  close(run.master);
}

INSTANTIATE_TEST_SUITE_P(, PromptIgnoredKey,
                         testing::Values(KeyCase{"Up", "\x1b[A"}, KeyCase{"Up, application mode", "\x1bOA"},
                                         KeyCase{"Delete", "\x1b[3~"}, KeyCase{"F12", "\x1b[24~"},
                                         KeyCase{"x", "x"}, KeyCase{"a Chinese character", "\xe4\xb8\xad"}),
                         key_name);

// A signal that ends the program while it waits puts the terminal's mode
// back first, and the program still ends by that signal.
class PromptSignal : public testing::TestWithParam<int> {};

TEST_P(PromptSignal, RestoresTheTerminalMode) {
  TempDir dir;
  write_file(dir.file("a.gb"), GB_TEXT);
  TerminalRun run = start_on_terminal({"-p", "-hz", "a.gb"}, dir.path);
  ASSERT_TRUE(wait_for_prompt(run, "a.gb")) << run.shown;
  kill(run.pid, GetParam());
  int status = finish(run);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), GetParam());
  expect_mode_restored(run);
  EXPECT_FALSE(file_exists(dir.file("a.hz")));
  close(run.master);
}

// The same while the single output's temporary file holds the text of an
// earlier match: it is removed, and no output is put in place.
TEST_P(PromptSignal, SingleOutputTemporaryGone) {
  TwoGbFiles files;
  TerminalRun run = start_on_terminal({"-p", "-hz", "*.gb", "all.hz"}, files.dir.path);
  ASSERT_TRUE(wait_for_prompt(run, "a.gb")) << run.shown;
  type(run, "y");
  ASSERT_TRUE(wait_for_prompt(run, "b.gb")) << run.shown;
  ASSERT_EQ(list_names(files.dir.path).size(), 3u);  // the temporary file is there
  kill(run.pid, GetParam());
  int status = finish(run);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), GetParam());
  expect_mode_restored(run);
  EXPECT_EQ(list_names(files.dir.path), (std::vector<std::string>{"a.gb", "b.gb"}));
  close(run.master);
}

INSTANTIATE_TEST_SUITE_P(, PromptSignal,
                         testing::Values(SIGTERM, SIGHUP, SIGQUIT, SIGINT),
                         [](const testing::TestParamInfo<int>& case_info) -> std::string {
                           switch (case_info.param) {
                             case SIGTERM: return "SIGTERM";
                             case SIGHUP: return "SIGHUP";
                             case SIGQUIT: return "SIGQUIT";
                             default: return "SIGINT";
                           }
                         });

// Without any terminal no key can be read: the first question says so on
// standard error and the run fails, converting nothing.
TEST(PromptWithoutTerminal, FailsTheRunAtTheFirstMatch) {
  TwoGbFiles files;
  std::string out_path = files.dir.file("out");
  std::vector<std::string> copies = hanswap_command({"-p", "-hz", "*.gb"});
  pid_t pid = fork();
  if (pid == 0) {
    setsid();  // a new session has no controlling terminal
    int in = open("/dev/null", O_RDONLY);
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
    if (chdir(files.dir.path.c_str()) != 0) _exit(120);
    std::vector<char*> argv = argument_vector(copies);
    execvp(argv[0], argv.data());
    _exit(122);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 255);
  EXPECT_EQ(read_file(out_path), "Converting a.gb inpath? (Y/N)Cannot read a key from the terminal\r\n");
  EXPECT_FALSE(file_exists(files.dir.file("a.hz")));
  EXPECT_FALSE(file_exists(files.dir.file("b.hz")));
}

// A single output whose name has become a directory while the run waited
// at a question cannot be put in place at the end: reported, the run
// fails, and its temporary file is removed.
TEST(PromptSingleOutput, FailedReplacementIsReported) {
  TwoGbFiles files;
  TerminalRun run = start_on_terminal({"-p", "-hz", "*.gb", "all.hz"}, files.dir.path);
  ASSERT_TRUE(wait_for_prompt(run, "a.gb")) << run.shown;
  type(run, "y");
  ASSERT_TRUE(wait_for_prompt(run, "b.gb")) << run.shown;
  ASSERT_EQ(mkdir(files.dir.file("all.hz").c_str(), 0755), 0);
  type(run, "y");
  int status = finish(run);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 255);
  EXPECT_NE(run.shown.find("Failed to write all.hz\r\n"), std::string::npos) << run.shown;
  EXPECT_EQ(list_names(files.dir.path), (std::vector<std::string>{"a.gb", "all.hz", "b.gb"}));
  close(run.master);
}

// Busy loops on every processor while the value lives, so that the program
// is preempted at unlucky instants, as on a loaded machine.
struct BusyProcessors {
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  BusyProcessors() {
    unsigned count = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < count; ++i)
      threads.emplace_back([this] {
        while (!stop.load(std::memory_order_relaxed)) {
        }
      });
  }
  ~BusyProcessors() {
    stop = true;
    for (auto& thread : threads) thread.join();
  }
};

// A signal at any instant of a "-p" run with a single output, also while
// the terminal is being switched or the temporary file made: after each run
// no temporary file is left, the earlier output is as it was, the terminal
// has its mode back, and the program ended by that signal.
TEST(PromptSignalStress, NoTemporaryOrRawTerminalLeft) {
  const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
  const std::string earlier = "the earlier output\n";
  TempDir dir;
  for (const char* name : {"a.gb", "b.gb", "c.gb"}) write_file(dir.file(name), GB_TEXT);
  write_file(dir.file("one.out"), earlier);
  const std::vector<std::string> names = {"a.gb", "b.gb", "c.gb", "one.out"};

  unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  BusyProcessors busy;
  int rounds = 0;
  std::ostringstream faults;
  for (; rounds < 240; ++rounds) {
    int signal_number = signals[rounds % 4];
    TerminalRun run = start_on_terminal({"-p", "*.gb", "one.out"}, dir.path);
    ASSERT_TRUE(wait_for_prompt(run, "a.gb")) << run.shown;
    type(run, "y");
    // From before the answer is read to well after the next question.
    usleep(std::uniform_int_distribution<unsigned>(0, 3000)(random));
    kill(run.pid, signal_number);
    int status = finish(run);
    struct termios now;
    bool mode_back = tcgetattr(run.master, &now) == 0 && now.c_lflag == run.original.c_lflag &&
                     now.c_iflag == run.original.c_iflag;
    close(run.master);
    bool by_signal = WIFSIGNALED(status) && WTERMSIG(status) == signal_number;
    std::vector<std::string> left = list_names(dir.path);
    bool kept = read_file(dir.file("one.out")) == earlier;
    if (!by_signal || !mode_back || left != names || !kept) {
      faults << "round " << rounds << ", signal " << signal_number << ":"
             << (by_signal ? "" : " not ended by the signal") << (mode_back ? "" : " terminal left raw")
             << (left == names ? "" : " a file left over") << (kept ? "" : " one.out changed") << "\n";
      for (const std::string& name : left)
        if (std::find(names.begin(), names.end(), name) == names.end()) remove_tree(dir.file(name));
      write_file(dir.file("one.out"), earlier);
    }
  }
  EXPECT_EQ(faults.str(), "") << "seed " << seed << ", " << rounds << " rounds";
}

}  // namespace
