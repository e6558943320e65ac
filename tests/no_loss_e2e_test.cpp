// End-to-end runs of the binary that try to lose a file: outputs that would
// replace another input of the run, single outputs that name another
// encoding, interrupted and failed conversions, two runs at once, standard
// output as the output, and the exit statuses of these runs. Each checks
// every file of the folder before and after: it either stays as it was or is
// the complete output of a match that was meant to write it.
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/test_support.h"

namespace {

// 你好 (GB2312) and its BIG5 form, and HZ text with its GB2312 form.
const std::string GB_TEXT = "\xc4\xe3\xba\xc3\n";
const std::string BIG5_OF_GB = "\xa7\x41\xa6\x6e\r\n";
const std::string BIG5_TEXT = "\xc0\x59\xbe\x76\n";  // 頭髮
const std::string HZ_TEXT = "~{Dc:C~}\n";
const std::string GB_OF_HZ = "\xc4\xe3\xba\xc3\r\n";

// Small files as their bytes, large ones by size and checksum, so that a
// failed comparison prints something readable.
std::string fingerprint(const std::string& bytes) {
  if (bytes.size() <= 256) return bytes;
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char byte : bytes) hash = (hash ^ byte) * 1099511628211ull;
  return std::to_string(bytes.size()) + " bytes, FNV-1a " + std::to_string(hash);
}

// Every entry of a folder (dot files too) with its bytes; a link as "-> target".
std::map<std::string, std::string> snapshot(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const std::string& name : list_names(dir)) {
    std::string path = dir + "/" + name;
    struct stat st;
    lstat(path.c_str(), &st);
    if (S_ISLNK(st.st_mode)) {
      char target[4096];
      ssize_t size = readlink(path.c_str(), target, sizeof target);
      files[name] = "-> " + std::string(target, size > 0 ? static_cast<size_t>(size) : 0);
    } else if (S_ISDIR(st.st_mode)) {
      files[name] = "<dir>";
    } else {
      files[name] = fingerprint(read_file(path));
    }
  }
  return files;
}

// Names of the temporary files that an output is written through.
std::vector<std::string> temporaries(const std::string& dir) {
  std::vector<std::string> found;
  for (const std::string& name : list_names(dir))
    if (name.find(".hanswap-") != std::string::npos) found.push_back(name);
  return found;
}

RunResult run_in(const TempDir& dir, std::vector<std::string> args) {
  return run_hanswap(args, {.cwd = dir.path});
}

mode_t mode_of(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// ---- An output never replaces a file that the run matched ----

struct RefusalCase {
  const char* what;
  std::map<std::string, std::string> files;  // written before the run
  std::vector<std::string> args;
  std::string err;
  std::map<std::string, std::string> written;  // outputs the run is meant to write
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.what; }

class Refused : public testing::TestWithParam<RefusalCase> {};

TEST_P(Refused, LeavesEveryMatch) {
  const RefusalCase& c = GetParam();
  TempDir dir;
  for (const auto& [name, bytes] : c.files) write_file(dir.file(name), bytes);
  std::map<std::string, std::string> before = snapshot(dir.path);
  RunResult r = run_hanswap(c.args, {.cwd = dir.path});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, crlf(c.err));
  std::map<std::string, std::string> expected = before;
  for (const auto& [name, bytes] : c.written) expected[name] = bytes;
  EXPECT_EQ(snapshot(dir.path), expected);
}

INSTANTIATE_TEST_SUITE_P(
    , Refused,
    testing::Values(
        // Two texts of one base name: each would become the other's output.
        RefusalCase{"two texts of one base name",
                    {{"a.gb", GB_TEXT}, {"a.b5", BIG5_TEXT}},
                    {"a.*"},
                    "Cannot convert a.b5 into a.gb, an input of this run\n"
                    "Cannot convert a.gb into a.b5, an input of this run\n",
                    {}},
        // A rerun over a folder that holds an earlier run's outputs, an
        // edited source and a later match beside them: only the new file
        // is converted.
        RefusalCase{"a rerun over earlier outputs",
                    {{"x.gb", GB_TEXT}, {"x.b5", BIG5_OF_GB + "edited\r\n"}, {"y.gb", GB_TEXT}},
                    {"*"},
                    "Cannot convert x.b5 into x.gb, an input of this run\n"
                    "Cannot convert x.gb into x.b5, an input of this run\n",
                    {{"y.b5", BIG5_OF_GB}}},
        // The single output is one of the matches.
        RefusalCase{"the single output is a match",
                    {{"a.gb", GB_TEXT}, {"all.gb", GB_TEXT + "all\n"}},
                    {"-hz", "*.gb", "all.gb"},
                    "Cannot convert a.gb into all.gb, an input of this run\n"
                    "Cannot convert all.gb into itself\n",
                    {}},
        // An unquoted wildcard over two files: the second became the output.
        RefusalCase{"an unquoted two-file wildcard",
                    {{"a.gb", GB_TEXT}, {"b.gb", GB_TEXT + "b\n"}},
                    {"a.gb", "b.gb"},
                    "Cannot convert a.gb into b.gb, a file that exists\n",
                    {}},
        RefusalCase{"an output of another encoding",
                    {{"a.hz", HZ_TEXT}},
                    {"a.hz", "out.gb"},  // HZ goes to BIG5 without an option
                    "Cannot convert a.hz into out.gb, which names another encoding\n",
                    {}}),
    [](const testing::TestParamInfo<RefusalCase>& case_info) { return test_name_of(case_info.param.what); });

TEST(Refusal, TheRunGoesOnAfterARefusedMatch) {
  TempDir dir;
  write_file(dir.file("a.gb"), GB_TEXT);
  write_file(dir.file("a.hz"), HZ_TEXT);
  write_file(dir.file("b.hz"), HZ_TEXT);
  RunResult r = run_in(dir, {"-gb", "*.hz"});
  // a.gb is no match of *.hz: replacing it is what the user asked for.
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(read_file(dir.file("a.gb")), GB_OF_HZ);

  r = run_in(dir, {"-gb", "*"});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, crlf("Cannot convert a.hz into a.gb, an input of this run\n"
                        "Cannot convert b.hz into b.gb, an input of this run\n"));
  EXPECT_EQ(r.out, crlf("Same type or non-encoded input, skipping a.gb\n"
                        "Same type or non-encoded input, skipping b.gb\n"));
}

TEST(Refusal, OutputDirectoryThatIsTheInputDirectory) {
  TempDir dir;
  mkdir(dir.file("d").c_str(), 0755);
  symlink("d", dir.file("dlink").c_str());
  write_file(dir.file("d/a.gb"), GB_TEXT);
  write_file(dir.file("d/a.b5"), BIG5_TEXT);
  write_file(dir.file("d/n.gb"), GB_TEXT);
  std::map<std::string, std::string> before = snapshot(dir.file("d"));
  for (std::string out : {std::string("d"), std::string("d/"), std::string("./d"), std::string("dlink/../d"), dir.file("d")}) {
    RunResult r = run_in(dir, {"d/*", out});
    EXPECT_EQ(r.status, 255) << out;
    std::string slash = out.back() == '/' ? "" : "/";
    EXPECT_EQ(r.err, crlf("Cannot convert d/a.b5 into " + out + slash + "a.gb, an input of this run\n"
                          "Cannot convert d/a.gb into " + out + slash + "a.b5, an input of this run\n"))
        << out;
    std::map<std::string, std::string> expected = before;
    expected["n.b5"] = fingerprint(BIG5_OF_GB);  // no match of the run
    EXPECT_EQ(snapshot(dir.file("d")), expected) << out;
    unlink(dir.file("d/n.b5").c_str());
  }
}

// An output that is a link to another match of the run is refused by the
// file's identity, whatever its name.
TEST(Refusal, OutputThatIsALinkToAnotherInput) {
  TempDir dir;
  mkdir(dir.file("in").c_str(), 0755);
  mkdir(dir.file("out").c_str(), 0755);
  write_file(dir.file("in/x.hz"), HZ_TEXT);
  write_file(dir.file("in/y.gb"), GB_TEXT);
  write_file(dir.file("in/z.hz"), HZ_TEXT);
  link(dir.file("in/y.gb").c_str(), dir.file("out/x.gb").c_str());
  symlink("../in/y.gb", dir.file("out/z.gb").c_str());
  std::map<std::string, std::string> before = snapshot(dir.file("in"));
  RunResult r = run_in(dir, {"-gb", "in/*", "out"});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, crlf("Cannot convert in/x.hz into out/x.gb, an input of this run\n"
                        "Cannot convert in/z.hz into out/z.gb, an input of this run\n"));
  EXPECT_EQ(snapshot(dir.file("in")), before);
}

// A single output whose extension agrees with the target, or names no
// encoding, is written.
TEST(Refusal, SingleOutputsThatNameTheTargetOrNothing) {
  TempDir dir;
  write_file(dir.file("a.gb"), GB_TEXT);
  for (const char* out : {"out.b5", "out.BIG5", "out.txt", "out"}) {
    RunResult r = run_in(dir, {"a.gb", out});
    EXPECT_EQ(r.status, 0) << out;
    EXPECT_EQ(read_file(dir.file(out)), BIG5_OF_GB) << out;
  }
  EXPECT_EQ(run_in(dir, {"-hz", "a.gb", "out.hz"}).status, 0);
}

// ---- Outputs are replaced whole, or not at all ----

// A large GB text: long enough that a conversion is caught under way.
std::string large_gb_text() {
  std::string line;
  for (int i = 0; i < 30; ++i) line += "\xc4\xe3\xba\xc3\xa1\xa3";
  line += "\n";
  std::string text;
  text.reserve(96u << 20);
  while (text.size() < (96u << 20)) text += line;
  return text;
}


TEST(Replacement, KeepsPermissionsBreaksHardLinks) {
  TempDir dir;
  write_file(dir.file("a.gb"), GB_TEXT);
  write_file(dir.file("a.b5"), "old");
  chmod(dir.file("a.b5").c_str(), 0640);
  link(dir.file("a.b5").c_str(), dir.file("old-link").c_str());
  RunResult r = run_in(dir, {"a.gb"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(read_file(dir.file("a.b5")), BIG5_OF_GB);
  EXPECT_EQ(mode_of(dir.file("a.b5")), 0640u);
  EXPECT_EQ(read_file(dir.file("old-link")), "old");  // a replaced output is a new file
  EXPECT_TRUE(temporaries(dir.path).empty());

  // A new output: 0666 less the umask (022 here).
  mode_t before = umask(022);
  r = run_in(dir, {"-hz", "a.gb"});
  umask(before);
  EXPECT_EQ(mode_of(dir.file("a.hz")), 0644u);
}

// A large output that replaces a file is written out to the disk while it
// is made: what lands under the name is still exactly what a new file of
// that name gets, in directory and in single-output mode, also over an
// earlier large output.
TEST(Replacement, LargeOutputsOverEarlierFilesAreWhole) {
  static const std::string text = large_gb_text().substr(0, 20u << 20);
  TempDir fresh, dir;
  write_file(fresh.file("x1.gb"), text);
  write_file(fresh.file("x2.gb"), text);
  ASSERT_EQ(run_in(fresh, {"x1.gb"}).status, 0);
  ASSERT_EQ(run_in(fresh, {"x*.gb", "all.b5"}).status, 0);
  const std::string one = read_file(fresh.file("x1.b5"));
  const std::string all = read_file(fresh.file("all.b5"));
  ASSERT_EQ(all.size(), 2 * one.size());

  write_file(dir.file("x1.gb"), text);
  write_file(dir.file("x2.gb"), text);
  write_file(dir.file("x1.b5"), "old");
  write_file(dir.file("all.b5"), "old");
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(run_in(dir, {"x1.gb"}).status, 0);
    EXPECT_EQ(run_in(dir, {"x*.gb", "all.b5"}).status, 0);
    EXPECT_TRUE(read_file(dir.file("x1.b5")) == one) << "x1.b5 differs in round " << round;
    EXPECT_TRUE(read_file(dir.file("all.b5")) == all) << "all.b5 differs in round " << round;
  }
  EXPECT_TRUE(temporaries(dir.path).empty());
}

// A link's final target is replaced through a temporary file beside it, and
// the link stays a link; a dangling link is not followed. A name of any
// length gets a temporary file that fits. Where no temporary file can be
// made beside an existing output, it is not written at all.
TEST(Replacement, LinksLongNamesAndNoTemporary) {
  TempDir dir;
  write_file(dir.file("a.gb"), GB_TEXT);
  mkdir(dir.file("sub").c_str(), 0777);
  write_file(dir.file("sub/target"), "old");
  symlink("sub/target", dir.file("a.b5").c_str());
  RunResult r = run_in(dir, {"a.gb"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(snapshot(dir.path)["a.b5"], "-> sub/target");
  EXPECT_EQ(read_file(dir.file("sub/target")), BIG5_OF_GB);
  EXPECT_EQ(list_names(dir.file("sub")), std::vector<std::string>{"target"});

  unlink(dir.file("a.b5").c_str());
  symlink("sub/missing", dir.file("a.b5").c_str());
  std::map<std::string, std::string> before = snapshot(dir.path);
  r = run_in(dir, {"a.gb"});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, crlf("Failed to create a.b5\n"));
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(snapshot(dir.path), before);
  EXPECT_FALSE(file_exists(dir.file("sub/missing")));
  unlink(dir.file("a.b5").c_str());

  // Output names of 239, 240 and 255 bytes, over earlier files.
  for (size_t length : {239u, 240u, 255u}) {
    std::string base(length - 3, 'n');
    write_file(dir.file(base + ".gb"), GB_TEXT);
    write_file(dir.file(base + ".b5"), "old");
    r = run_in(dir, {"-v", base + ".gb"});
    EXPECT_EQ(r.status, 0) << length << ": " << r.err;
    EXPECT_EQ(read_file(dir.file(base + ".b5")), BIG5_OF_GB) << length;
    EXPECT_TRUE(temporaries(dir.path).empty()) << length;
  }

  // A folder where nobody may create a file, holding a writable output.
  mkdir(dir.file("locked").c_str(), 0777);
  write_file(dir.file("locked/a.b5"), "old");
  chmod(dir.file("locked/a.b5").c_str(), 0666);
  chmod(dir.file("locked").c_str(), 0555);
  if (std::string why = why_cannot_run_as_nobody(); !why.empty()) GTEST_SKIP() << why;
  r = run_hanswap({"a.gb", "locked"}, {.cwd = dir.path, .as_nobody = true});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, crlf("Failed to create locked/a.b5\n"));
  EXPECT_EQ(read_file(dir.file("locked/a.b5")), "old");
  chmod(dir.file("locked").c_str(), 0755);
}

// A failed read drops the output being written: the earlier file of that
// name stays, and in single-output mode nothing is put in place at all.
TEST(Replacement, FailedReadLeavesTheEarlierOutput) {
  TempDir dir;
  write_file(dir.file("a.hz"), HZ_TEXT);
  // Reading /proc/self/mem from its first byte fails, as a bad disk would.
  symlink("/proc/self/mem", dir.file("b.hz").c_str());
  write_file(dir.file("all.gb"), "old");
  write_file(dir.file("b.gb"), "old b");
  RunResult r = run_in(dir, {"-gb", "*.hz", "all.gb"});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, crlf("Failed to read b.hz\n"));
  EXPECT_EQ(read_file(dir.file("all.gb")), "old");

  r = run_in(dir, {"-gb", "*.hz"});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(read_file(dir.file("a.gb")), GB_OF_HZ);  // complete before the failure
  EXPECT_EQ(read_file(dir.file("b.gb")), "old b");
  EXPECT_TRUE(temporaries(dir.path).empty());
}

// A file system that fills up while the output is written: the earlier
// output stays whole. Needs a small file system of its own, mounted in a
// private mount namespace; skipped where that cannot be had.
TEST(Replacement, FullFileSystemLeavesTheEarlierOutput) {
  if (geteuid() != 0 || system("unshare -m true 2>/dev/null") != 0)
    GTEST_SKIP() << "needs root and mount namespaces for a small file system";
  TempDir dir;
  std::string big;
  while (big.size() < 600 * 1024) big += GB_TEXT;
  write_file(dir.file("a.gb"), big);
  std::string run;
  for (const std::string& word : hanswap_command({"a.gb", "small"})) run += "'" + word + "' ";
  write_file(dir.file("run.sh"),
             "set -e\n"
             "mkdir small\n"
             "mount -t tmpfs -o size=512k tmpfs small\n"
             "printf old > small/a.b5\n"
             "set +e\n" +
                 run + "> run.out 2>&1\n"
             "echo $? > status\n"
             "cat small/a.b5 > after\n"
             "ls -A small > listing\n");
  std::string command = "cd '" + dir.path + "' && unshare -m --propagation private sh run.sh";
  ASSERT_EQ(system(command.c_str()), 0);
  EXPECT_EQ(read_file(dir.file("status")), "255\n");
  EXPECT_EQ(read_file(dir.file("run.out")), crlf("Converting a.gb to small/a.b5...\nFailed to write small/a.b5\n"));
  EXPECT_EQ(read_file(dir.file("after")), "old");
  EXPECT_EQ(read_file(dir.file("listing")), "a.b5\n");
}

// ---- Interrupted runs ----

std::vector<char*> argument_vector(std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return argv;
}

// Starts the program in the folder, its output streams to the file
// (emptied first; by default /dev/null), standard input from /dev/null.
pid_t start_in(const TempDir& dir, const std::vector<std::string>& args,
               const std::string& output = "/dev/null") {
  std::vector<std::string> copies = hanswap_command(args);
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDONLY);
    int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    dup2(null, 0);
    dup2(out, 1);
    dup2(out, 2);
    struct rlimit no_core = {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    if (chdir(dir.path.c_str()) != 0) _exit(120);
    std::vector<char*> argv = argument_vector(copies);
    execvp(argv[0], argv.data());
    _exit(122);
  }
  return pid;
}

int wait_for(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}


struct SignalCase {
  int signal_number;
  const char* name;
  bool single_output;
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class Interrupted : public testing::TestWithParam<SignalCase> {};

// The signal arrives while the output's temporary file is being written:
// the program still dies by it, and leaves neither a temporary file nor a
// partial output; the earlier output is whole.
TEST_P(Interrupted, NoPartialOutput) {
  const SignalCase& c = GetParam();
  static const std::string text = large_gb_text();
  TempDir dir;
  write_file(dir.file("a.gb"), GB_TEXT);
  write_file(dir.file("big.gb"), text);
  std::string output = c.single_output ? "all.b5" : "big.b5";
  write_file(dir.file(output), "old output");
  std::map<std::string, std::string> before = snapshot(dir.path);

  pid_t pid = start_in(dir, c.single_output ? std::vector<std::string>{"*.gb", "all.b5"}
                                            : std::vector<std::string>{"big.gb"});
  // Waits until the temporary file has some of the text in it.
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  bool under_way = false;
  while (!under_way && std::chrono::steady_clock::now() < give_up) {
    for (const std::string& name : temporaries(dir.path)) {
      struct stat st;
      if (stat(dir.file(name).c_str(), &st) == 0 && st.st_size > 0) under_way = true;
    }
    if (!under_way) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  kill(pid, c.signal_number);
  int status = wait_for(pid);
  ASSERT_TRUE(under_way) << "the conversion was not seen under way";
  if (WIFEXITED(status)) GTEST_SKIP() << "the run ended before the signal came";
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), c.signal_number);
  EXPECT_EQ(snapshot(dir.path), before);
}

INSTANTIATE_TEST_SUITE_P(, Interrupted,
                         testing::Values(SignalCase{SIGINT, "SIGINT", false},
                                         SignalCase{SIGTERM, "SIGTERM", false},
                                         SignalCase{SIGHUP, "SIGHUP", false},
                                         SignalCase{SIGQUIT, "SIGQUIT", false},
                                         SignalCase{SIGTERM, "SIGTERMSingleOutput", true}),
                         [](const testing::TestParamInfo<SignalCase>& case_info) {
                           return std::string(case_info.param.name);
                         });

// ---- Every signal that ends the program cleans up ----

class EndingSignal : public testing::TestWithParam<SignalCase> {};

// The signal comes at a random point of a large conversion, after a random
// share of the output has gone into its temporary file: the program still
// dies by it, leaves no temporary file, and the earlier output is whole.
TEST_P(EndingSignal, CleansUp) {
  const SignalCase& c = GetParam();
  static const std::string text = large_gb_text();
  TempDir dir;
  write_file(dir.file("big.gb"), text);
  write_file(dir.file("big.b5"), "old output");
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int round = 0; round < 3; ++round) {
    // Up to three quarters of the output (as long as the input, and a CR
    // for each line).
    off_t most = static_cast<off_t>(text.size()) * 3 / 4;
    off_t written_before_signal = std::uniform_int_distribution<off_t>(1, most)(random);
    SCOPED_TRACE("signal after " + std::to_string(written_before_signal) + " bytes of output");
    pid_t pid = start_in(dir, {"big.gb"});
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool reached = false;
    while (!reached && std::chrono::steady_clock::now() < give_up) {
      for (const std::string& name : temporaries(dir.path)) {
        struct stat st;
        if (stat(dir.file(name).c_str(), &st) == 0 && st.st_size >= written_before_signal) reached = true;
      }
      if (!reached) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    kill(pid, c.signal_number);
    int status = wait_for(pid);
    ASSERT_TRUE(reached) << "the output was not seen that far";
    if (WIFEXITED(status)) GTEST_SKIP() << "the run ended before the signal came";
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), c.signal_number);
    EXPECT_EQ(list_names(dir.path), (std::vector<std::string>{"big.b5", "big.gb"}));
    EXPECT_EQ(read_file(dir.file("big.b5")), "old output");
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal,
                         testing::Values(SignalCase{SIGUSR1, "SIGUSR1", false},
                                         SignalCase{SIGALRM, "SIGALRM", false},
                                         SignalCase{SIGPROF, "SIGPROF", false},
                                         SignalCase{SIGABRT, "SIGABRT", false},
                                         SignalCase{SIGSEGV, "SIGSEGV", false},
                                         SignalCase{SIGBUS, "SIGBUS", false},
                                         SignalCase{SIGRTMIN + 1, "SIGRTMIN_1", false},
                                         SignalCase{SIGRTMAX, "SIGRTMAX", false}),
                         [](const testing::TestParamInfo<SignalCase>& case_info) {
                           return std::string(case_info.param.name);
                         });

// ---- Signals while several matches are converted at once ----

class SignalAtOnce : public testing::TestWithParam<SignalCase> {};

// A run over hundreds of matches in four folders, on eight threads, into
// an output folder that holds some of their outputs already, gets the
// signal at a random instant, again and again: it dies by it, leaves no
// temporary file anywhere, every input as it was, and every output either
// as it was before or whole, with its progress line in the log.
TEST_P(SignalAtOnce, LeavesNoTemporary) {
  const SignalCase& c = GetParam();
  TempDir dir;
  std::mt19937 random(std::random_device{}());
  std::map<std::string, std::string> converted;  // output path: its whole text
  for (const char* folder : {"arc/", "arc/a/", "arc/b/", "arc/b/c/"}) {
    mkdir(dir.file(folder).c_str(), 0755);
    for (int i = 0; i < 120; ++i) {
      size_t lines = 200 + random() % 4000;
      std::string input, output;
      for (size_t line = 0; line < lines; ++line) {
        input += GB_TEXT;
        output += BIG5_OF_GB;
      }
      std::string name = std::string(folder).substr(4) + "f" + std::to_string(i);
      write_file(dir.file("arc/" + name + ".gb"), input);
      converted["out/" + name + ".b5"] = output;
    }
  }
  mkdir(dir.file("out").c_str(), 0755);
  for (const char* folder : {"out/a", "out/b", "out/b/c"}) mkdir(dir.file(folder).c_str(), 0755);
  for (const auto& [path, text] : converted)
    if (random() % 3 == 0) write_file(dir.file(path), "old output");
  const std::vector<std::string> args = {"-r", "-j8", "-b5", "arc", "out/"};

  auto check_tree = [&](const std::string& log) {
    TreeFiles files = ::snapshot(dir.path, "");
    for (const auto& [path, bytes] : files) {
      EXPECT_EQ(path.find(".hanswap-"), std::string::npos) << path;
      auto output = converted.find(path);
      if (output == converted.end()) continue;
      if (bytes == "old output") continue;
      EXPECT_TRUE(bytes == output->second) << path << " is " << fingerprint(bytes);
      std::string line = "Converting arc/" + path.substr(4, path.size() - 7) + ".gb to " + path + "...";
      EXPECT_NE(log.find(line), std::string::npos) << path;
    }
  };

  // One whole run first, timed to pick the instants from its length.
  auto started = std::chrono::steady_clock::now();
  std::string log = dir.file("log");
  int status = wait_for(start_in(dir, args, log));
  auto length = std::chrono::steady_clock::now() - started;
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  check_tree(read_file(log));
  int signalled = 0;
  for (int round = 0; round < 12; ++round) {
    // Each round starts from outputs of earlier runs or none.
    for (const auto& [path, text] : converted) {
      if (random() % 3 == 0)
        write_file(dir.file(path), "old output");
      else
        unlink(dir.file(path).c_str());
    }
    auto delay = std::chrono::duration_cast<std::chrono::microseconds>(length) * (random() % 1000) / 1000;
    SCOPED_TRACE("signal after " + std::to_string(delay.count()) + " us");
    pid_t pid = start_in(dir, args, log);
    std::this_thread::sleep_for(delay);
    kill(pid, c.signal_number);
    status = wait_for(pid);
    if (WIFSIGNALED(status)) {
      ++signalled;
      EXPECT_EQ(WTERMSIG(status), c.signal_number);
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    check_tree(read_file(log));
  }
  if (signalled == 0) GTEST_SKIP() << "every run ended before its signal came";
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalAtOnce,
                         testing::Values(SignalCase{SIGINT, "SIGINT", false},
                                         SignalCase{SIGTERM, "SIGTERM", false},
                                         SignalCase{SIGXCPU, "SIGXCPU", false}),
                         [](const testing::TestParamInfo<SignalCase>& case_info) {
                           return std::string(case_info.param.name);
                         });

// A processor time limit ("ulimit -S -t 1") ends a long run by SIGXCPU: its
// temporary file goes too, and the earlier output is whole. The run
// converts one HZ file, mostly soft line breaks, under many names into a
// single output, so that it takes some seconds of processor time without
// a large file on disk.
TEST(Interrupt, CpuTimeLimitCleansUp) {
  std::string line = "~{Dc:C~}";
  for (int i = 0; i < 20; ++i) line += "~\n";
  line += "\n";
  std::string text;
  while (text.size() < (32u << 20)) text += line;
  TempDir dir;
  write_file(dir.file("x00.hz"), text);
  for (int i = 1; i < 60; ++i) {
    std::string name = std::string("x") + char('0' + i / 10) + char('0' + i % 10) + ".hz";
    ASSERT_EQ(link(dir.file("x00.hz").c_str(), dir.file(name).c_str()), 0);
  }
  write_file(dir.file("all.gb"), "old output");
  std::vector<std::string> names_before = list_names(dir.path);
  RunResult r = run_hanswap({"-gb", "*.hz", "all.gb"}, {.cwd = dir.path, .cpu_time_limit = 1});
  EXPECT_EQ(r.status, 128 + SIGXCPU) << r.err;
  EXPECT_EQ(list_names(dir.path), names_before);
  EXPECT_EQ(read_file(dir.file("all.gb")), "old output");
}

// An output whose name has become a directory while it was converted
// cannot be put in place at the end of its match: reported, the run fails,
// and its temporary file is removed.
TEST(Interrupt, FailedReplacementAtEndIsReported) {
  static const std::string text = large_gb_text();
  TempDir dir;
  write_file(dir.file("big.gb"), text);
  pid_t pid = start_in(dir, {"big.gb"});
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (temporaries(dir.path).empty() && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  bool made = mkdir(dir.file("big.b5").c_str(), 0755) == 0;
  int status = wait_for(pid);
  if (!made) GTEST_SKIP() << "the run ended before the directory was made";
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 255);
  EXPECT_TRUE(temporaries(dir.path).empty());
  EXPECT_EQ(snapshot(dir.path)["big.b5"], "<dir>");
}

// SIGKILL cannot be caught: its temporary file stays behind, but the output
// under its final name is the earlier one, whole.
TEST(Interrupt, KilledRunLeavesTheEarlierOutputWhole) {
  static const std::string text = large_gb_text();
  TempDir dir;
  write_file(dir.file("big.gb"), text);
  write_file(dir.file("big.b5"), "old output");
  pid_t pid = start_in(dir, {"big.gb"});
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (temporaries(dir.path).empty() && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  kill(pid, SIGKILL);
  int status = wait_for(pid);
  if (WIFEXITED(status)) GTEST_SKIP() << "the run ended before the signal came";
  EXPECT_EQ(read_file(dir.file("big.b5")), "old output");
}

// ---- A folder whose path is near the system's limit ----

// Folders nested in `base` up to a path of `length` bytes in all.
std::string nested_folder(const std::string& base, size_t length) {
  std::string folder = base;
  while (folder.size() < length) {
    // A slash and a name, never leaving room for a slash alone.
    size_t rest = length - folder.size();
    size_t name_length = rest > 201 ? (rest - 201 >= 2 ? 200 : 100) : rest - 1;
    folder += '/';
    folder.append(name_length, 'd');
    if (mkdir(folder.c_str(), 0755) != 0) return "";
  }
  return folder;
}

// The temporaries in the folder that held text, looked at by their names
// in it: their whole paths may be too long for the system.
int temporaries_with_text(int folder) {
  int found = 0;
  DIR* listing = fdopendir(openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!listing) return 0;
  struct stat st;
  while (struct dirent* entry = readdir(listing))
    if (std::string(entry->d_name).find(".hanswap-") != std::string::npos &&
        fstatat(folder, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_size > 0)
      ++found;
  closedir(listing);
  return found;
}

void remove_temporaries(int folder, const std::string& path) {
  for (const std::string& name : temporaries(path)) unlinkat(folder, name.c_str(), 0);
}

// An output folder of 4,080 bytes: the final paths fit the system's limit
// (4,096 with the zero byte), the temporaries' paths do not. Each output
// is still written through a temporary file, by its name in the folder: an
// uninterrupted run puts it in place, new or over an earlier file, and
// kill -9 leaves nothing under a free final name, or the earlier file whole.
TEST(Replacement, FolderPathNearTheLimit) {
  static const std::string text = large_gb_text();
  TempDir dir;
  const std::string folder = nested_folder(dir.path, 4080);
  ASSERT_EQ(folder.size(), 4080u);
  write_file(dir.file("a.gb"), GB_TEXT);
  write_file(dir.file("big.gb"), text);
  for (bool earlier : {false, true}) {
    SCOPED_TRACE(earlier ? "over an earlier file" : "new");
    if (earlier) write_file(folder + "/a.b5", "old");
    RunResult r = run_in(dir, {"a.gb", folder});
    EXPECT_EQ(r.status, 0) << r.err.substr(0, 100);
    EXPECT_EQ(read_file(folder + "/a.b5"), BIG5_OF_GB);
    EXPECT_EQ(list_names(folder), std::vector<std::string>{"a.b5"});
  }
  int folder_fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder_fd, 0);
  for (bool earlier : {false, true}) {
    SCOPED_TRACE(earlier ? "killed over an earlier file" : "killed, new");
    if (earlier) write_file(folder + "/big.b5", "old output");
    pid_t pid = start_in(dir, {"big.gb", folder});
    // Until the text is under way, in a temporary or (were it made in place)
    // under the final name.
    auto under_way = [&] {
      struct stat st;
      return temporaries_with_text(folder_fd) > 0 ||
             (!earlier && stat((folder + "/big.b5").c_str(), &st) == 0 && st.st_size > 0);
    };
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!under_way() && std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    kill(pid, SIGKILL);
    int status = wait_for(pid);
    bool ended_first = WIFEXITED(status);
    if (!ended_first) {
      if (earlier)
        EXPECT_EQ(read_file(folder + "/big.b5"), "old output");
      else
        EXPECT_FALSE(file_exists(folder + "/big.b5"));
      EXPECT_EQ(temporaries(folder).size(), 1u);  // kill -9 leaves its temporary
    }
    // TempDir's removal goes by whole paths: the leftover goes here.
    remove_temporaries(folder_fd, folder);
    if (ended_first) {
      close(folder_fd);
      GTEST_SKIP() << "the run ended before the signal came";
    }
  }
  close(folder_fd);
}

// ---- Two runs at once over one folder ----

// One run converts GB to BIG5 while the other converts BIG5 to GB in the
// same folder: each reads either the other's old file or its complete new
// one, and no file is ever truncated.
TEST(TwoRuns, AtOnceOverOneFolderLoseNothing) {
  std::string gb_line, big5_line;
  for (int i = 0; i < 40; ++i) gb_line += "\xc4\xe3\xba\xc3";
  for (int i = 0; i < 40; ++i) big5_line += "\xc0\x59\xbe\x76";
  std::string gb, big5;
  while (gb.size() < (8u << 20)) gb += gb_line + "\n";
  while (big5.size() < (8u << 20)) big5 += big5_line + "\n";

  // Every version each file may hold afterwards, made by single runs.
  TempDir reference;
  write_file(reference.file("x.gb"), gb);
  write_file(reference.file("x.b5"), big5);
  run_in(reference, {"x.gb", "gb-to-b5"});
  run_in(reference, {"-gb", "x.b5", "b5-to-gb"});
  run_in(reference, {"-gb", "gb-to-b5", "round-gb"});
  run_in(reference, {"b5-to-gb", "round-b5"});
  const std::vector<std::string> gb_versions = {gb, read_file(reference.file("b5-to-gb")),
                                                read_file(reference.file("round-gb"))};
  const std::vector<std::string> big5_versions = {big5, read_file(reference.file("gb-to-b5")),
                                                  read_file(reference.file("round-b5"))};

  for (int round = 0; round < 4; ++round) {
    TempDir dir;
    write_file(dir.file("x.gb"), gb);
    write_file(dir.file("x.b5"), big5);
    pid_t first = start_in(dir, {"*.gb"});
    pid_t second = start_in(dir, {"-gb", "*.b5"});
    int first_status = wait_for(first), second_status = wait_for(second);
    EXPECT_TRUE(WIFEXITED(first_status) && WEXITSTATUS(first_status) == 0);
    EXPECT_TRUE(WIFEXITED(second_status) && WEXITSTATUS(second_status) == 0);
    std::string gb_after = read_file(dir.file("x.gb")), big5_after = read_file(dir.file("x.b5"));
    EXPECT_NE(std::find(gb_versions.begin(), gb_versions.end(), gb_after), gb_versions.end())
        << "x.gb holds " << gb_after.size() << " bytes in round " << round;
    EXPECT_NE(std::find(big5_versions.begin(), big5_versions.end(), big5_after), big5_versions.end())
        << "x.b5 holds " << big5_after.size() << " bytes in round " << round;
    EXPECT_TRUE(temporaries(dir.path).empty());
  }
}

// ---- Standard output as the output ----

// The data alone reaches standard output, whether it is a pipe or a file,
// named as /dev/stdout or by the file's own name; the machine's /dev stays
// as it was.
TEST(StandardOutput, ProgressNeverMixesIntoTheData) {
  if (std::string why = why_no_private_dev(); !why.empty()) GTEST_SKIP() << why;
  TempDir dir;
  write_file(dir.file("a.gb"), GB_TEXT);
  RunResult r = run_hanswap({"a.gb", "/dev/stdout"}, {.cwd = dir.path, .stdout_pipe = true, .private_dev = true});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, BIG5_OF_GB);

  r = run_hanswap({"a.gb", "/dev/stdout"}, {.cwd = dir.path, .private_dev = true});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, BIG5_OF_GB);

  // As "hanswap a.gb out.b5 > out.b5": the output is written in place.
  r = run_hanswap({"a.gb", "out.b5"}, {.cwd = dir.path, .stdout_file = dir.file("out.b5")});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(read_file(dir.file("out.b5")), BIG5_OF_GB);

  // Once an output is standard output nothing else goes there, skip
  // messages included: they would land in the text.
  unlink(dir.file("out.b5").c_str());
  write_file(dir.file("b.b5"), BIG5_TEXT);
  r = run_hanswap({"-b5", "*", "/dev/stdout"}, {.cwd = dir.path, .stdout_pipe = true, .private_dev = true});
  EXPECT_EQ(r.out, BIG5_OF_GB);
  EXPECT_TRUE(machine_dev_is_intact());
  unlink(dir.file("b.b5").c_str());

  // "hanswap '*.gb' > b.b5", b.gb among the matches: the progress lines of
  // the matches before it stay out of b.b5 too.
  for (const char* name : {"b.gb", "c.gb"}) write_file(dir.file(name), GB_TEXT);
  r = run_hanswap({"*.gb"}, {.cwd = dir.path, .stdout_file = dir.file("b.b5")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir.file("b.b5")), BIG5_OF_GB);
  EXPECT_EQ(read_file(dir.file("c.b5")), BIG5_OF_GB);
}

TEST(StandardOutput, FullDeviceIsWrittenInPlace) {
  if (std::string why = why_no_private_dev(); !why.empty()) GTEST_SKIP() << why;
  TempDir dir;
  write_file(dir.file("a.gb"), GB_TEXT);
  RunResult r = run_hanswap({"a.gb", "/dev/full"}, {.cwd = dir.path, .private_dev = true});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, crlf("Failed to write /dev/full\n"));
  EXPECT_TRUE(machine_dev_is_intact());
}

// ---- Exit statuses and dangling links ----

TEST(Status, DanglingLinksArePassedOverUnlessNamed) {
  TempDir dir;
  write_file(dir.file("a.hz"), HZ_TEXT);
  symlink("missing.hz", dir.file("dangling.hz").c_str());
  symlink("loop.hz", dir.file("loop.hz").c_str());
  RunResult r = run_in(dir, {"-gb", "*.hz"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, crlf("Converting a.hz to a.gb...\n"));

  r = run_in(dir, {"-gb", "dangling.hz"});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, crlf("check 'dangling.hz' again\n"));
}

}  // namespace

namespace {

// ---- What a replaced file keeps, and who may replace it ----

bool has_command(const char* command) {
  std::string probe = std::string("command -v ") + command + " >/dev/null 2>&1";
  return system(probe.c_str()) == 0;
}

// The replaced file's extended attributes and ACL are on the new file, and
// its permission bits are what they were (an ACL's mask is not turned into
// group write access).
TEST(Replacement, KeepsExtendedAttributesAndTheAcl) {
  TempDir dir;
  write_file(dir.file("a.gb"), GB_TEXT);
  write_file(dir.file("a.b5"), "old");
  const char value[] = "kept";
  if (setxattr(dir.file("a.b5").c_str(), "user.hanswap-test", value, 4, 0) != 0)
    GTEST_SKIP() << "the file system of " << dir.path << " has no user extended attributes";
  bool with_acl = has_command("setfacl") && has_command("getfacl") &&
                  system(("setfacl -m u:nobody:rw '" + dir.file("a.b5") + "' 2>/dev/null").c_str()) == 0;
  std::string acl_before = with_acl ? command_output("getfacl -c '" + dir.file("a.b5") + "' 2>/dev/null") : "";
  mode_t mode_before = mode_of(dir.file("a.b5"));

  RunResult r = run_in(dir, {"a.gb"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir.file("a.b5")), BIG5_OF_GB);
  char got[16] = {};
  EXPECT_EQ(getxattr(dir.file("a.b5").c_str(), "user.hanswap-test", got, sizeof got), 4);
  EXPECT_EQ(std::string(got), "kept");
  EXPECT_EQ(mode_of(dir.file("a.b5")), mode_before);
  if (!with_acl) GTEST_SKIP() << "setfacl is missing or the file system takes no ACL; xattrs checked";
  EXPECT_EQ(command_output("getfacl -c '" + dir.file("a.b5") + "' 2>/dev/null"), acl_before);
}

// A replaced file's permission bits are kept whatever the umask would
// take away, and under a folder's default ACL, which would give a new
// file bits of its own.
TEST(Replacement, KeepsTheModeWhateverTheUmask) {
  TempDir dir;
  write_file(dir.file("a.gb"), GB_TEXT);
  const mode_t modes[] = {0600, 0640, 0644, 0666, 0604, 0755, 01644};
  for (bool default_acl : {false, true}) {
    if (default_acl && (!has_command("setfacl") ||
                        system(("setfacl -d -m u::rw,g::-,o::- '" + dir.path + "' 2>/dev/null").c_str()) != 0)) {
      GTEST_SKIP() << "setfacl is missing or the file system takes no default ACL; the umask checked";
    }
    for (mode_t mask : {mode_t{022}, mode_t{077}, mode_t{0}}) {
      for (mode_t mode : modes) {
        SCOPED_TRACE((default_acl ? "default ACL, umask " : "umask ") + std::to_string(mask) + ", mode " +
                     std::to_string(mode));
        write_file(dir.file("a.b5"), "old");
        ASSERT_EQ(chmod(dir.file("a.b5").c_str(), mode), 0);
        mode_t before = umask(mask);
        RunResult r = run_in(dir, {"a.gb"});
        umask(before);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(read_file(dir.file("a.b5")), BIG5_OF_GB);
        EXPECT_EQ(mode_of(dir.file("a.b5")), mode);
      }
    }
  }
}

// Whether a user may replace a file of its own is its user bits' to say,
// whatever its group's and others' bits allow.
TEST(Replacement, TheOwnersBitsDecideForTheOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to give files to the user nobody";
  std::string why = why_cannot_run_as_nobody();
  if (!why.empty()) GTEST_SKIP() << why;
  struct passwd* nobody = getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  TempDir dir;
  chmod(dir.path.c_str(), 0777);
  write_file(dir.file("a.gb"), GB_TEXT);
  chmod(dir.file("a.gb").c_str(), 0644);
  for (mode_t mode : {mode_t{0644}, mode_t{0600}, mode_t{0466}, mode_t{0266}}) {
    SCOPED_TRACE(std::to_string(mode));
    write_file(dir.file("a.b5"), "nobody's");
    ASSERT_EQ(chown(dir.file("a.b5").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    ASSERT_EQ(chmod(dir.file("a.b5").c_str(), mode), 0);
    RunResult r = run_hanswap({"a.gb"}, {.cwd = dir.path, .as_nobody = true});
    bool may_write = (mode & S_IWUSR) != 0;
    EXPECT_EQ(r.status, may_write ? 0 : 255) << r.err;
    EXPECT_EQ(read_file(dir.file("a.b5")), may_write ? BIG5_OF_GB : "nobody's");
    EXPECT_EQ(r.err, may_write ? "" : crlf("Failed to create a.b5\n"));
    EXPECT_EQ(mode_of(dir.file("a.b5")), mode);
    EXPECT_TRUE(temporaries(dir.path).empty());
  }
}

// In a folder where everyone may create files, the user nobody may not
// replace root's file that only root may write. Set-user-ID and
// set-group-ID bits are not carried onto a new file.
TEST(Replacement, NeverReplacesAFileTheUserMayNotWrite) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to own a file that the user nobody may not write";
  TempDir dir;
  write_file(dir.file("a.gb"), GB_TEXT);
  chmod(dir.file("a.gb").c_str(), 0644);
  write_file(dir.file("a.b5"), "root's");
  chmod(dir.file("a.b5").c_str(), 0644);
  RunResult r = run_hanswap({"a.gb"}, {.cwd = dir.path, .as_nobody = true});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, crlf("Failed to create a.b5\n"));
  EXPECT_EQ(read_file(dir.file("a.b5")), "root's");
  EXPECT_TRUE(temporaries(dir.path).empty());

  chmod(dir.file("a.b5").c_str(), 06755);
  r = run_in(dir, {"a.gb"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir.file("a.b5")), BIG5_OF_GB);
  EXPECT_EQ(mode_of(dir.file("a.b5")), 0755u);
}

// A file size limit makes the write fail instead of ending the program:
// reported, the temporary file removed, the earlier output whole.
TEST(Replacement, FileSizeLimitKeepsTheEarlierOutput) {
  TempDir dir;
  write_file(dir.file("big.gb"), large_gb_text());
  write_file(dir.file("big.b5"), "old output");
  write_file(dir.file("all.b5"), "old single");
  for (std::vector<std::string> args : {std::vector<std::string>{"big.gb"}, {"*.gb", "all.b5"}}) {
    std::map<std::string, std::string> before = snapshot(dir.path);
    RunResult r = run_hanswap(args, {.cwd = dir.path, .file_size_limit = 64 * 1024});
    EXPECT_EQ(r.status, 255) << args.back();
    EXPECT_EQ(r.err, crlf("Failed to write " + std::string(args.size() == 1 ? "big.b5" : "all.b5") + "\n"));
    EXPECT_EQ(snapshot(dir.path), before) << args.back();
  }
}

// A write that fails (past the file size limit here) ends the conversion at
// once, whether the writer thread or the program itself (on one processor)
// writes: strace sees only a few reads of the input after the failed write,
// not the rest of the input read and converted for nothing.
TEST(Replacement, FailedWriteStopsReading) {
  for (const char* tool : {"strace", "prlimit", "taskset"})
    if (!has_command(tool)) GTEST_SKIP() << tool << " is missing";
  if (system("strace -o /dev/null true 2>/dev/null") != 0) GTEST_SKIP() << "strace cannot trace here";
  TempDir dir;
  const std::string text = large_gb_text();
  write_file(dir.file("big.gb"), text);
  for (int more = 0; more < 2; ++more) std::ofstream(dir.file("big.gb"), std::ios::binary | std::ios::app) << text;
  write_file(dir.file("big.b5"), "old output");
  std::string run;
  for (const std::string& word : hanswap_command({"big.gb"})) run += " '" + word + "'";
  for (const char* processors : {"", "taskset -c 0 "}) {
    SCOPED_TRACE(*processors ? "one processor" : "writer thread");
    // LeakSanitizer cannot work under strace: a sanitized build runs
    // without its leak check here.
    std::string command = "cd '" + dir.path + "' && " +
                          "export ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" && " + processors +
                          "strace -f -qq -o trace -e trace=read,write prlimit --fsize=1048576" + run +
                          " >out 2>err; echo $? >status";
    ASSERT_EQ(system(command.c_str()), 0);
    EXPECT_EQ(read_file(dir.file("status")), "255\n");
    EXPECT_EQ(read_file(dir.file("err")), crlf("Failed to write big.b5\n"));
    std::istringstream trace(read_file(dir.file("trace")));
    bool failed = false;
    int reads_after = 0;
    for (std::string line; std::getline(trace, line);) {
      if (failed && line.find(" read(") != std::string::npos) ++reads_after;
      if (line.find("= -1 EFBIG") != std::string::npos) failed = true;
    }
    EXPECT_TRUE(failed);
    EXPECT_LE(reads_after, 4);
    EXPECT_EQ(read_file(dir.file("big.b5")), "old output");
    EXPECT_TRUE(temporaries(dir.path).empty());
  }
}

// ---- Temporary files that no run leaves, or takes for an input ----

// strace delivers a signal at the very moment a temporary file gets the
// replaced file's attributes, between its creation and the first write: it
// is removed.
TEST(StrayTemporaries, SignalWhileTemporaryIsSetUp) {
  if (!has_command("strace") || system("strace -o /dev/null true 2>/dev/null") != 0)
    GTEST_SKIP() << "strace is missing or cannot trace here";
  TempDir dir;
  write_file(dir.file("a.gb"), GB_TEXT);
  write_file(dir.file("a.b5"), "old");
  std::map<std::string, std::string> before = snapshot(dir.path);
  for (const char* signal_name : {"SIGINT", "SIGTERM", "SIGHUP", "SIGQUIT"}) {
    std::string command = "cd '" + dir.path + "' && strace -o /dev/null -e trace=listxattr" +
                          " -e inject=listxattr:signal=" + signal_name + " '" + hanswap_binary() +
                          "' a.gb >/dev/null 2>&1";
    system(command.c_str());
    EXPECT_EQ(snapshot(dir.path), before) << signal_name;
  }
}

// A signal right as the temporary file is renamed onto its output, before
// its name is withdrawn from the cleanup: the cleanup finds no temporary
// file to remove (nor removes another), and the output is the new one
// whole (or, where the signal comes before the rename, as under qemu, the
// earlier one).
TEST(StrayTemporaries, SignalAtTheRename) {
  if (!has_command("strace") || system("strace -o /dev/null true 2>/dev/null") != 0)
    GTEST_SKIP() << "strace is missing or cannot trace here";
  TempDir dir;
  write_file(dir.file("a.gb"), GB_TEXT);
  for (const char* signal_name : {"SIGINT", "SIGTERM"}) {
    write_file(dir.file("a.b5"), "old");
    std::string command = "cd '" + dir.path + "' && strace -o /dev/null -e trace=renameat,rename" +
                          " -e inject=renameat,rename:signal=" + signal_name + " '" + hanswap_binary() +
                          "' a.gb >/dev/null 2>&1";
    system(command.c_str());
    EXPECT_EQ(list_names(dir.path), (std::vector<std::string>{"a.b5", "a.gb"})) << signal_name;
    std::string output = read_file(dir.file("a.b5"));
    EXPECT_TRUE(output == BIG5_OF_GB || output == "old") << signal_name << ": " << output;
  }
}

// kill -9 leaves its temporary file; a rerun over the folder converts the
// files, not the leftover, and adds nothing of its own.
TEST(StrayTemporaries, RerunPassesOverTheLeftover) {
  TempDir dir;
  write_file(dir.file("a.gb"), GB_TEXT);
  write_file(dir.file(".a.b5.hanswap-iLg805"), "\xa7\x41");
  RunResult r = run_in(dir, {"*"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, crlf("Converting a.gb to a.b5...\n"));
  EXPECT_EQ(list_names(dir.path), (std::vector<std::string>{".a.b5.hanswap-iLg805", "a.b5", "a.gb"}));
}

// ---- Standard descriptors and messages ----

// Started with standard input, output or error closed (as by cron), the
// program writes no message into an output that took the free number.
TEST(Descriptors, ClosedStandardOneGetsNoOutput) {
  for (int closed : {0, 1, 2}) {
    TempDir dir;
    write_file(dir.file("a.gb"), GB_TEXT);
    write_file(dir.file("b.gb"), GB_TEXT);
    write_file(dir.file("missing.b5"), "");
    RunResult r = run_hanswap({"*.gb"}, {.cwd = dir.path, .closed_descriptor = closed});
    EXPECT_EQ(r.status, 0) << closed;
    EXPECT_EQ(read_file(dir.file("a.b5")), BIG5_OF_GB) << closed;
    EXPECT_EQ(read_file(dir.file("b.b5")), BIG5_OF_GB) << closed;
    if (closed != 1) {
      EXPECT_EQ(r.out, crlf("Converting a.gb to a.b5...\nConverting b.gb to b.b5...\n"));
    }
  }
}

// Runs the program in the folder with standard output (and error) on the
// file; its exit status, or 128 + the signal.
int run_with_output_on(const TempDir& dir, const std::vector<std::string>& args, const std::string& file) {
  int status = wait_for(start_in(dir, args, file));
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A message that cannot be written (a full disk) fails the run; the
// conversion itself is done.
TEST(Messages, FailedWriteMakesTheStatusMinusOne) {
  TempDir dir;
  write_file(dir.file("a.gb"), GB_TEXT);
  EXPECT_EQ(run_with_output_on(dir, {"a.gb"}, "/dev/full"), 255);
  EXPECT_EQ(read_file(dir.file("a.b5")), BIG5_OF_GB);
  EXPECT_EQ(run_with_output_on(dir, {"-h"}, "/dev/full"), 255);
  EXPECT_EQ(run_with_output_on(dir, {"-v", "a.gb"}, "/dev/full"), 0);  // nothing to write, nothing lost
}

// A run killed in the middle has written the progress lines of what it
// did, into a log of both streams, in order. One at a time a match's line
// is written before its conversion; with several at once, when its output
// is put in place, so that the log of a killed run holds the lines of
// outputs in place only. A run that may use one processor only takes one
// match at a time, without "-jN".
TEST(Messages, AKilledRunKeepsItsProgressLinesInTheLog) {
  cpu_set_t allowed;
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  for (const char* jobs : {"-j1", "-j4", "one processor"}) {
    SCOPED_TRACE(jobs);
    bool one_processor = std::string(jobs) == "one processor";
    if (one_processor) {
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(sched_getcpu(), &one);
      ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    }
    TempDir dir;
    std::string expected;
    for (int i = 0; i < 40; ++i) {
      std::string name = std::to_string(100 + i);
      write_file(dir.file(name + ".gb"), GB_TEXT);
      expected += "Converting " + name + ".gb to " + name + ".b5...\r\n";
    }
    write_file(dir.file("z.gb"), large_gb_text());
    std::string log = dir.file("log");
    pid_t pid = start_in(dir, one_processor ? std::vector<std::string>{"*.gb"} : std::vector<std::string>{jobs, "*.gb"},
                         log);
    sched_setaffinity(0, sizeof allowed, &allowed);
    // Until the last, large match is under way: one at a time, its temporary
    // file holds text; with several at once (whose temporary files get
    // their names only once they are whole), every earlier output is in place.
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    auto last_under_way = [&] {
      if (std::string(jobs) == "-j4") return file_exists(dir.file("139.b5"));
      struct stat st;
      for (const std::string& name : temporaries(dir.path))
        if (name.rfind(".z.b5", 0) == 0 && stat(dir.file(name).c_str(), &st) == 0 && st.st_size > 0) return true;
      return false;
    };
    while (!last_under_way() && std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    kill(pid, SIGTERM);
    int status = wait_for(pid);
    if (WIFEXITED(status)) GTEST_SKIP() << "the run ended before the signal came";
    EXPECT_TRUE(temporaries(dir.path).empty());
    if (std::string(jobs) != "-j4") {
      EXPECT_EQ(read_file(log), expected + "Converting z.gb to z.b5...");
    } else {
      std::string written = read_file(log);
      EXPECT_EQ(written.substr(0, expected.size()), expected);
      EXPECT_EQ((expected + "Converting z.gb to z.b5...\r\n").substr(0, written.size()), written);
    }
  }
}

// Nothing can be made under an empty name: no progress message, no file.
TEST(Messages, AnEmptyOutputNameCannotBeCreated) {
  TempDir dir;
  write_file(dir.file("a.gb"), GB_TEXT);
  RunResult r = run_in(dir, {"a.gb", ""});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, crlf("Failed to create \n"));
  EXPECT_EQ(list_names(dir.path), std::vector<std::string>{"a.gb"});
}

}  // namespace
