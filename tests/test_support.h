// Helpers shared by the tests: temporary directories, whole-file reads and
// writes, and runs of the real binary.
#pragma once

#include <map>
#include <string>
#include <vector>

// A fresh directory under $TMPDIR (or /tmp), removed with its contents when
// the value goes out of scope.
struct TempDir {
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string path;
  std::string file(const std::string& name) const { return path + "/" + name; }
};

void write_file(const std::string& path, const std::string& bytes);

// A shell command's exit (as pclose gives it: 0 for success; -1 when it
// could not be started) and what it printed on standard output.
struct CommandResult {
  int status = -1;
  std::string out;
};
CommandResult run_command(const std::string& command);

// What a shell command prints on standard output.
std::string command_output(const std::string& command);

// A parameterised test's name made of its case's description: the words of
// letters and digits, each begun with a capital, without the articles "a",
// "an" and "the" ("Shift+F6, the rxvt form" becomes "ShiftF6RxvtForm").
std::string test_name_of(const std::string& description);

// The bytes as two-digit hexadecimal numbers, each followed by a space.
std::string hex_bytes(const std::string& bytes);

// The text with every LF made CR LF, as the program writes every line end.
std::string crlf(const std::string& text);
std::string read_file(const std::string& path);
bool file_exists(const std::string& path);
// The names in a folder, dot files too ("." and ".." left out), in byte order.
std::vector<std::string> list_names(const std::string& dir);
void remove_tree(const std::string& path);

// Every entry below a folder, by its path there: a file's bytes, a folder
// as "<dir>" (its entries follow), a link as "-> target", anything else
// (a FIFO, never opened) as "<not a file>".
using TreeFiles = std::map<std::string, std::string>;
TreeFiles snapshot(const std::string& dir, const std::string& prefix = "");
// Makes the entries below the folder, in their order (a folder before what
// it holds): a name ending in "/" is a folder, a value starting with "-> "
// a symbolic link to the rest, any other value a file's bytes.
void make_tree(const std::string& dir, const TreeFiles& files);

struct RunResult {
  int status = -1;  // exit status 0-255, or 128 + signal number
  std::string out;  // standard output
  std::string err;  // standard error
};

struct RunOptionsForTest {
  std::string cwd;          // working directory; empty: the current one
  // Drop to the unprivileged user nobody when root, and run a copy of the
  // binary that nobody can reach. A test that needs this first asks
  // why_cannot_run_as_nobody().
  bool as_nobody = false;
  bool merge_stderr = false;  // standard error into the same file as stdout
  bool stdout_pipe = false;   // standard output through a pipe, not a file
  // With stdout_pipe: the reader closes the pipe after this many bytes (as
  // "| head -c N" does) and reads no more; 0: it reads to the end.
  size_t stdout_pipe_closed_after = 0;
  std::string stdin_file = {};  // standard input from this file; empty: /dev/null
  bool stdin_pipe = false;      // stdin_file's bytes through a pipe, written by another process
  std::string stdout_file = {};  // standard output into this file, emptied first (as "> file")
  // Run with a /dev of its own (a private mount namespace with a tmpfs that
  // holds null, full and the std* links), so that a run that names
  // /dev/stdout or /dev/full as its output cannot harm the machine's /dev.
  // Without root the run uses the machine's /dev, which it cannot change,
  // and the caller should check it afterwards. A test that needs this first
  // asks why_no_private_dev().
  bool private_dev = false;
  int closed_descriptor = -1;     // 0, 1 or 2: started with it closed, as cron may
  long long file_size_limit = 0;  // bytes, as "ulimit -f" sets it; 0: none
  long long cpu_time_limit = 0;   // seconds of processor time, as "ulimit -S -t" sets it; 0: none
};

// Runs the binary under test (through its runner, if one is set) with the
// arguments (program name not included), standard input from /dev/null (or
// as the options say), and captures both output streams.
RunResult run_hanswap(const std::vector<std::string>& args,
                      const RunOptionsForTest& options = {});

// Why runs with as_nobody cannot be made here (no user nobody, no copy of
// the binary, or nobody cannot run it in a test directory), for a test's
// skip message; empty when they can. Found out once per test program.
std::string why_cannot_run_as_nobody();

// Why runs with private_dev cannot have a /dev of its own here as root (no
// mount namespaces, or mounts that cannot be made private, as in a plain
// chroot where "/" is no mount point), for a test's skip message; empty when
// they can, and without root. Found out once per test program, by a child
// that tries.
std::string why_no_private_dev();

// Path of the binary under test: $HANSWAP_BINARY_UNDER_TEST, else build/hanswap.
const char* hanswap_binary();

// The program that runs the binary under test ($HANSWAP_RUNNER, e.g. wine
// for hanswap.exe, looked up in PATH), or nullptr when it runs by itself.
const char* hanswap_runner();

// True when /dev/stdout, /dev/stderr and /dev/stdin are still the symbolic
// links they were and /dev/null and /dev/full still character devices.
bool machine_dev_is_intact();
// The command line that runs the binary under test with the arguments: the
// runner first when there is one. Its first word is for execvp.
std::vector<std::string> hanswap_command(const std::vector<std::string>& args);
