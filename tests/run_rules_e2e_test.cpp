// End-to-end runs of the binary over the rules of the run that keep files:
// an existing file is no single output of an input without wildcards (the
// shell's expansion of an unquoted "*" makes such command lines), an output
// argument that ends in a separator names a folder, made when needed, and
// runs at once into one folder never take another run's file for their own.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

const std::string GB_TEXT = "\xc4\xe3\xba\xc3\n";  // 你好
const std::string BIG5_OF_GB = "\xa7\x41\xa6\x6e\r\n";
// UTF-8 outputs have LF line ends on POSIX.
const std::string UTF8_OF_GB = "\xe4\xbd\xa0\xe5\xa5\xbd\n";
const std::string BIG5_TEXT = "\xc0\x59\xbe\x76\n";  // 頭髮

using Files = TreeFiles;

mode_t mode_of(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// ---- An existing file is no single output of a plain input ----

struct ExistingCase {
  const char* name;
  Files files;  // written before the run; "/" ends a folder's name
  std::vector<std::string> args;
  int status;
  std::string err;
  std::string out_start = {};    // what standard output begins with
  Files written = {};            // the files that the run is meant to change
  std::string stdout_file = {};  // standard output into this file of the folder
};

void PrintTo(const ExistingCase& c, std::ostream* os) { *os << c.name; }

class ExistingFile : public testing::TestWithParam<ExistingCase> {};

// Refused where the shell may have made it the output, written where it was
// named on purpose; every other file stays byte for byte as it was.
TEST_P(ExistingFile, AsOutput) {
  const ExistingCase& c = GetParam();
  TempDir dir;
  make_tree(dir.path, c.files);
  Files expected = snapshot(dir.path);
  if (!c.stdout_file.empty()) expected[c.stdout_file] = "";  // emptied as by "> file"
  for (const auto& [name, bytes] : c.written) expected[name] = bytes;
  RunOptionsForTest options{.cwd = dir.path, .private_dev = true};
  if (!c.stdout_file.empty()) options.stdout_file = dir.file(c.stdout_file);
  RunResult r = run_hanswap(c.args, options);
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.err, crlf(c.err));
  if (c.stdout_file.empty()) {
    EXPECT_EQ(r.out.substr(0, crlf(c.out_start).size()), crlf(c.out_start));
  }
  EXPECT_EQ(snapshot(dir.path), expected);
  EXPECT_TRUE(machine_dev_is_intact());
}

const std::string EXISTS = ", a file that exists\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, ExistingFile,
    testing::Values(
        // What an unquoted "*" gives over two files.
        ExistingCase{"memo",
                     {{"letter.gb", GB_TEXT}, {"memo", GB_TEXT + "memo\n"}},
                     {"letter.gb", "memo"},
                     255,
                     "Cannot convert letter.gb into memo" + EXISTS},
        ExistingCase{"poem_u8",
                     {{"letter.gb", GB_TEXT}, {"poem.txt", "poem\n"}},
                     {"-u8", "letter.gb", "poem.txt"},
                     255,
                     "Cannot convert letter.gb into poem.txt" + EXISTS},
        ExistingCase{"target_named",
                     {{"a.gb", GB_TEXT}, {"z.b5", BIG5_TEXT}},
                     {"a.gb", "z.b5"},
                     255,
                     "Cannot convert a.gb into z.b5" + EXISTS},
        ExistingCase{"itself",
                     {{"a.gb", GB_TEXT}},
                     {"a.gb", "a.gb"},
                     255,
                     "Cannot convert a.gb into a.gb" + EXISTS},
        ExistingCase{"link_to_a_file",
                     {{"a.gb", GB_TEXT}, {"memo", "memo\n"}, {"ln", "-> memo"}},
                     {"a.gb", "ln"},
                     255,
                     "Cannot convert a.gb into ln" + EXISTS},
        ExistingCase{"no_match_first",
                     {{"memo", "memo\n"}},
                     {"missing.gb", "memo"},
                     255,
                     "check 'missing.gb' again\n"},
        // Three files: a faulty command line, as before.
        ExistingCase{"three_files",
                     {{"a.gb", GB_TEXT}, {"b.gb", GB_TEXT}, {"c.gb", GB_TEXT}},
                     {"a.gb", "b.gb", "c.gb"},
                     255,
                     "",
                     "check 'infiles [outfile]' arguments\nusage:"},
        // Named on purpose: replaced or written as before.
        ExistingCase{"quoted_pattern",
                     {{"a.gb", GB_TEXT}, {"b.gb", GB_TEXT}, {"all.b5", "old"}},
                     {"*.gb", "all.b5"},
                     0,
                     "",
                     "Converting a.gb to all.b5...\n",
                     {{"all.b5", BIG5_OF_GB + BIG5_OF_GB}}},
        ExistingCase{"new_file",
                     {{"a.gb", GB_TEXT}},
                     {"a.gb", "new.b5"},
                     0,
                     "",
                     "Converting a.gb to new.b5...\n",
                     {{"new.b5", BIG5_OF_GB}}},
        ExistingCase{"folder",
                     {{"a.gb", GB_TEXT}, {"out/", ""}},
                     {"a.gb", "out"},
                     0,
                     "",
                     "Converting a.gb to out/a.b5...\n",
                     {{"out/a.b5", BIG5_OF_GB}}},
        ExistingCase{"device", {{"a.gb", GB_TEXT}}, {"a.gb", "/dev/null"}, 0, "", ""},
        ExistingCase{"dev_stdout",
                     {{"a.gb", GB_TEXT}, {"out.b5", "old"}},
                     {"a.gb", "/dev/stdout"},
                     0,
                     "",
                     "",
                     {{"out.b5", BIG5_OF_GB}},
                     "out.b5"},
        ExistingCase{"stdout_by_name",
                     {{"a.gb", GB_TEXT}, {"out.b5", "old"}},
                     {"a.gb", "out.b5"},
                     0,
                     "",
                     "",
                     {{"out.b5", BIG5_OF_GB}},
                     "out.b5"}),
    [](const testing::TestParamInfo<ExistingCase>& case_info) { return std::string(case_info.param.name); });

// ---- An output argument that ends in a separator is a folder ----

struct FolderCase {
  const char* name;
  std::string arg;
  std::vector<std::string> made;  // the folders made, outermost first
};

void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }

class NewFolder : public testing::TestWithParam<FolderCase> {};

// Made with its missing parents, 0777 less the umask, and filled.
TEST_P(NewFolder, MadeWithParents) {
  const FolderCase& c = GetParam();
  TempDir dir;
  write_file(dir.file("a.gb"), GB_TEXT);
  write_file(dir.file("b.gb"), GB_TEXT);
  mkdir(dir.file("old").c_str(), 0700);
  mode_t umask_before = umask(027);
  RunResult r = run_hanswap({"-u8", "*.gb", c.arg}, {.cwd = dir.path});
  umask(umask_before);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, crlf("Converting a.gb to " + c.arg + "a.utf8...\nConverting b.gb to " + c.arg + "b.utf8...\n"));
  Files expected = {{"a.gb", GB_TEXT}, {"b.gb", GB_TEXT}, {"old", "<dir>"}};
  for (const std::string& folder : c.made) {
    expected[folder] = "<dir>";
    EXPECT_EQ(mode_of(dir.file(folder)), 0750u) << folder;
  }
  std::string inner = c.made.empty() ? "old" : c.made.back();
  expected[inner + "/a.utf8"] = UTF8_OF_GB;
  expected[inner + "/b.utf8"] = UTF8_OF_GB;
  EXPECT_EQ(snapshot(dir.path), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NewFolder,
    testing::Values(FolderCase{"one_level", "notyet/", {"notyet"}},
                    FolderCase{"nested", "a/b/c/", {"a", "a/b", "a/b/c"}},
                    FolderCase{"doubled_slashes", "n//m/", {"n", "n/m"}},
                    FolderCase{"under_existing", "old/new/", {"old/new"}},
                    FolderCase{"existing", "old/", {}}),
    [](const testing::TestParamInfo<FolderCase>& case_info) { return std::string(case_info.param.name); });

// Without the separator a missing name is the one output file, as before;
// a run that converts nothing makes no folder.
TEST(OutputFolder, OnlyWithSeparatorAndOutput) {
  TempDir dir;
  write_file(dir.file("a.gb"), GB_TEXT);
  write_file(dir.file("b.gb"), GB_TEXT);
  RunResult r = run_hanswap({"-u8", "*.gb", "notyet"}, {.cwd = dir.path});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(read_file(dir.file("notyet")), UTF8_OF_GB + UTF8_OF_GB);

  write_file(dir.file("c.txt"), "ascii only\n");
  for (std::vector<std::string> args : {std::vector<std::string>{"-gb", "*.gb", "skipped/"}, {"*.txt", "skipped/"}}) {
    r = run_hanswap(args, {.cwd = dir.path});
    EXPECT_EQ(r.status, 0) << args[1];
    EXPECT_EQ(r.err, "") << args[1];
    EXPECT_FALSE(file_exists(dir.file("skipped"))) << args[1];
  }
}

struct UnmadeCase {
  const char* name;
  std::string arg;
};

void PrintTo(const UnmadeCase& c, std::ostream* os) { *os << c.name; }

class BadFolder : public testing::TestWithParam<UnmadeCase> {};

// A folder that cannot be made ends the run before anything is written.
TEST_P(BadFolder, NothingWritten) {
  TempDir dir;
  write_file(dir.file("a.gb"), GB_TEXT);
  write_file(dir.file("file"), "x");
  symlink("elsewhere/x", dir.file("dangling").c_str());
  Files before = snapshot(dir.path);
  RunResult r = run_hanswap({"*.gb", GetParam().arg}, {.cwd = dir.path});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, crlf("Failed to create " + GetParam().arg + "\n"));
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(snapshot(dir.path), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, BadFolder,
                         testing::Values(UnmadeCase{"under_a_file", "file/sub/"},
                                         UnmadeCase{"a_file", "file/"},
                                         UnmadeCase{"dangling_link", "dangling/"},
                                         UnmadeCase{"under_dangling", "dangling/sub/"}),
                         [](const testing::TestParamInfo<UnmadeCase>& case_info) {
                           return std::string(case_info.param.name);
                         });

TEST(OutputFolder, NoPermissionToMakeIt) {
  if (std::string why = why_cannot_run_as_nobody(); !why.empty()) GTEST_SKIP() << why;
  TempDir dir;
  write_file(dir.file("a.gb"), GB_TEXT);
  mkdir(dir.file("ro").c_str(), 0555);
  RunResult r = run_hanswap({"a.gb", "ro/new/"}, {.cwd = dir.path, .as_nobody = true});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, crlf("Failed to create ro/new/\n"));
  EXPECT_TRUE(list_names(dir.file("ro")).empty());
}

// ---- Runs at once into one output folder ----

// Starts the program in the folder with standard output to /dev/null and
// standard error into the file.
pid_t start_in(const std::string& cwd, const std::vector<std::string>& args, const std::string& err) {
  std::vector<std::string> command = hanswap_command(args);
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    int err_file = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    dup2(null, 0);
    dup2(null, 1);
    dup2(err_file, 2);
    if (chdir(cwd.c_str()) != 0) _exit(120);
    std::vector<char*> argv;
    for (std::string& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(122);
  }
  return pid;
}

// Three runs replace the outputs of an earlier one: each replacement frees
// an inode that a new file of another run may get. No run takes such a
// file for one of its own outputs.
TEST(RunsAtOnce, ThreeIntoOneFolderRefuseNothing) {
  constexpr int FILES = 2500;
  TempDir dir;
  mkdir(dir.file("in").c_str(), 0755);
  mkdir(dir.file("out").c_str(), 0755);
  auto name_of = [](int i) { return "f" + std::to_string(10000 + i); };
  for (int i = 0; i < FILES; ++i) write_file(dir.file("in/" + name_of(i) + ".gb"), GB_TEXT + std::to_string(i) + "\n");
  const std::vector<std::string> args = {"-v", "-u8", "in/*", "out/"};
  RunResult earlier = run_hanswap(args, {.cwd = dir.path});
  ASSERT_EQ(earlier.status, 0) << earlier.err;

  std::vector<pid_t> runs;
  for (int run = 0; run < 3; ++run) runs.push_back(start_in(dir.path, args, dir.file("err" + std::to_string(run))));
  for (int run = 0; run < 3; ++run) {
    int status = 0;
    waitpid(runs[run], &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "run " << run << ", status " << status;
    std::string err = read_file(dir.file("err" + std::to_string(run)));
    EXPECT_TRUE(err.empty()) << "run " << run << " wrote " << std::count(err.begin(), err.end(), '\n')
                             << " lines on standard error, the first: " << err.substr(0, err.find('\n'));
  }
  std::vector<std::string> names = list_names(dir.file("out"));
  EXPECT_EQ(names.size(), static_cast<size_t>(FILES));
  int wrong = 0;
  for (int i = 0; i < FILES; ++i)
    if (read_file(dir.file("out/" + name_of(i) + ".utf8")) != UTF8_OF_GB + std::to_string(i) + "\n") ++wrong;
  EXPECT_EQ(wrong, 0);
}

}  // namespace
