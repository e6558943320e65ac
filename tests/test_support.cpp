#include "tests/test_support.h"
#include "tests/text_reference.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/sysmacros.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string templ = std::string(base && *base ? base : "/tmp") + "/hanswap-test-XXXXXX";
  // mkdtemp writes the chosen name over the X's, so it needs a writable buffer ending in a zero
  // byte.
  std::vector<char> buffer(templ.begin(), templ.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) throw std::runtime_error("mkdtemp failed");
  path = buffer.data();
  chmod(path.c_str(), 0777);  // so that a run as nobody can work in it
}

TempDir::~TempDir() { remove_tree(path); }

// Returning 0 keeps the walk going, so one entry that cannot be removed does not stop the rest.
static int remove_entry(const char* path, const struct stat*, int, struct FTW*) {
  chmod(path, 0700);
  ::remove(path);
  return 0;
}

void remove_tree(const std::string& path) {
  // Make directories writable first so that read-only ones can be emptied.
  nftw(path.c_str(), [](const char* p, const struct stat* st, int type, struct FTW*) {
    // FTW_DNR marks a directory that could not be read. This pass cannot descend into it, but the
    // next one can once its mode is 0700.
    if (type == FTW_D || type == FTW_DNR) chmod(p, 0700);
    (void)st;
    return 0;
  }, 16, FTW_PHYS);
  // FTW_DEPTH reports a directory after its contents, which is needed because only an empty
  // directory can be removed. FTW_PHYS keeps the walk from descending through symbolic links.
  nftw(path.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string crlf(const std::string& text) { return reference_crlf(text); }

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // The marker text makes a comparison of contents fail with the path in view, instead of ending
  // the test with an exception.
  if (!in) return "<missing " + path + ">";
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool file_exists(const std::string& path) {
  struct stat st;
  // lstat looks at the entry itself, so a dangling symbolic link counts as existing.
  return lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> list_names(const std::string& dir) {
  std::vector<std::string> names;
  DIR* listing = opendir(dir.c_str());
  // A directory that cannot be opened gives the same empty list as one without entries.
  if (!listing) return names;
  while (struct dirent* entry = readdir(listing)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(listing);
  std::sort(names.begin(), names.end());
  return names;
}

const char* hanswap_binary() {
  const char* override_path = std::getenv("HANSWAP_BINARY_UNDER_TEST");
  return override_path && *override_path ? override_path : HANSWAP_BINARY;
}

const char* hanswap_runner() {
  const char* runner = std::getenv("HANSWAP_RUNNER");
  return runner && *runner ? runner : nullptr;
}

// In a child about to run the program, as root: a private mount namespace
// whose /dev is a fresh tmpfs with the few entries a run may name. Gives the
// step that failed (errno says why), or nullptr when the /dev is made. Where
// the mounts cannot be made private ("/" is no mount point in a plain
// chroot), it stops before the tmpfs, which would reach the machine's /dev.
static const char* enter_private_dev() {
  if (unshare(CLONE_NEWNS) != 0) return "cannot have a mount namespace of its own";
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return "cannot make the mounts of / private";
  if (mount("tmpfs", "/dev", "tmpfs", 0, "mode=755") != 0) return "cannot mount a tmpfs on /dev";
  bool made = symlink("/proc/self/fd/0", "/dev/stdin") == 0 &&
              symlink("/proc/self/fd/1", "/dev/stdout") == 0 &&
              symlink("/proc/self/fd/2", "/dev/stderr") == 0 &&
              mknod("/dev/null", S_IFCHR | 0666, makedev(1, 3)) == 0 &&
              mknod("/dev/full", S_IFCHR | 0666, makedev(1, 7)) == 0;
  return made ? nullptr : "cannot make the entries of the private /dev";
}

std::string why_no_private_dev() {
  if (geteuid() != 0) return "";
  static std::string reason = [] {
    // A child tries it and says on a pipe what failed; it leaves the
    // program's own mounts alone.
    int ends[2];
    if (pipe(ends) != 0) return std::string("no pipe to find out whether a private /dev can be had");
    pid_t pid = fork();
    if (pid < 0) return std::string("no child to find out whether a private /dev can be had");
    if (pid == 0) {
      close(ends[0]);
      errno = 0;
      const char* step = enter_private_dev();
      std::string why = step ? std::string("a run cannot have a /dev of its own: ") + step + ": " + std::strerror(errno) : "";
      ssize_t written = write(ends[1], why.data(), why.size());
      (void)written;
      _exit(0);
    }
    close(ends[1]);
    std::string why;
    char chunk[256];
    ssize_t got;
    while ((got = read(ends[0], chunk, sizeof chunk)) > 0) why.append(chunk, static_cast<size_t>(got));
    close(ends[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (why.empty() && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
      why = "the child that tried a private /dev ended with status " + std::to_string(status);
    return why;
  }();
  return reason;
}

bool machine_dev_is_intact() {
  // lstat is essential here: stat would follow the links and report what they point to, never a
  // link.
  struct stat st;
  for (const char* link : {"/dev/stdin", "/dev/stdout", "/dev/stderr"})
    if (lstat(link, &st) != 0 || !S_ISLNK(st.st_mode)) return false;
  for (const char* device : {"/dev/null", "/dev/full"})
    if (lstat(device, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  return true;
}

// The binary is a parameter so that a run as nobody can put its copy in place of the usual path.
// With runner "wine", binary "hanswap.exe" and argument "-h" the words are wine, hanswap.exe, -h.
static std::vector<std::string> command_running(const std::string& binary,
                                                const std::vector<std::string>& args) {
  std::vector<std::string> command;
  if (hanswap_runner()) command.push_back(hanswap_runner());
  command.push_back(binary);
  command.insert(command.end(), args.begin(), args.end());
  return command;
}

std::vector<std::string> hanswap_command(const std::vector<std::string>& args) {
  return command_running(hanswap_binary(), args);
}

// A run as nobody needs a binary that nobody can reach, and the build
// directory may lie where nobody cannot enter (a clone in /root, mode 0700).
// Such runs take a copy of the binary under test, made once per run of a
// test program in a fresh directory of mode 0755 (so that nobody cannot replace
// it) under $TMPDIR or /tmp, and removed when the program ends.
namespace {
struct CopyForNobody {
  std::string dir;
  std::string binary;
  std::string error;  // why no copy could be made; empty when it was
  pid_t owner = getpid();  // a forked child that exits leaves it alone
  CopyForNobody() = default;
  CopyForNobody(const CopyForNobody&) = delete;
  CopyForNobody& operator=(const CopyForNobody&) = delete;
  ~CopyForNobody() {
    if (!dir.empty() && getpid() == owner) remove_tree(dir);
  }
};
}  // namespace

static const CopyForNobody& copy_for_nobody() {
  static CopyForNobody copy;
  static bool made = false;
  if (made) return copy;
  // Set before the work starts, so a failure is not retried: later callers get the same recorded
  // error.
  made = true;
  const char* base = std::getenv("TMPDIR");
  std::string templ = std::string(base && *base ? base : "/tmp") + "/hanswap-binary-XXXXXX";
  std::vector<char> buffer(templ.begin(), templ.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) {
    copy.error = "cannot make a directory like " + templ + ": " + std::strerror(errno);
    return copy;
  }
  // Recorded before the copying, so the destructor removes the directory even if a later step
  // fails.
  copy.dir = buffer.data();
  std::string source = hanswap_binary();
  std::string target = copy.dir + "/" + std::filesystem::path(source).filename().string();
  std::error_code failure;
  std::filesystem::copy_file(source, target, failure);
  if (failure) {
    copy.error = "cannot copy " + source + " to " + target + ": " + failure.message();
  } else if (chmod(copy.dir.c_str(), 0755) != 0 || chmod(target.c_str(), 0755) != 0) {
    copy.error = "cannot make " + target + " reachable: " + std::strerror(errno);
  } else {
    copy.binary = target;
  }
  return copy;
}

std::string why_cannot_run_as_nobody() {
  // Without root a run stays with this user, who is as unprivileged as
  // these tests need.
  if (geteuid() != 0) return "";
  // The lambda runs on the first call made as root, and its answer is kept. The copy's error is
  // checked before the probe because run_hanswap would throw on it.
  static std::string reason = [] {
    if (!getpwnam("nobody")) return std::string("there is no user nobody to run hanswap as");
    const CopyForNobody& copy = copy_for_nobody();
    if (!copy.error.empty()) return "no copy of the binary for nobody: " + copy.error;
    TempDir dir;
    // A real run tests the whole way at once: reaching the copy, entering a test directory and
    // executing there.
    RunResult probe = run_hanswap({"-h"}, {.cwd = dir.path, .as_nobody = true});
    if (probe.status != 0 || probe.out.empty()) {
      while (!probe.err.empty() && (probe.err.back() == '\n' || probe.err.back() == '\r'))
        probe.err.pop_back();
      return "nobody cannot run " + copy.binary + " in " + dir.path + " (status " +
             std::to_string(probe.status) + "): " + probe.err;
    }
    return std::string();
  }();
  return reason;
}

// In a child about to run the program: says on standard error which step
// failed, and ends it with that status.
[[noreturn]] static void fail_in_child(const char* step, int status) {
  std::string message = std::string("test support: ") + step;
  if (errno != 0) message += std::string(": ") + std::strerror(errno);
  message += "\n";
  ssize_t written = write(2, message.data(), message.size());
  (void)written;
  // _exit skips the exit handlers, static destructors and stdio buffers inherited from the test
  // program.
  _exit(status);
}

RunResult run_hanswap(const std::vector<std::string>& args, const RunOptionsForTest& options) {
  TempDir capture;
  std::string out_path = options.stdout_file.empty() ? capture.file("stdout") : options.stdout_file;
  std::string err_path = options.merge_stderr ? out_path : capture.file("stderr");
  int pipe_ends[2] = {-1, -1};
  if (options.stdout_pipe && pipe(pipe_ends) != 0) throw std::runtime_error("pipe failed");
  bool drop_to_nobody = options.as_nobody && geteuid() == 0;
  std::string binary = hanswap_binary();
  if (drop_to_nobody) {
    const CopyForNobody& copy = copy_for_nobody();
    if (!copy.error.empty()) throw std::runtime_error(copy.error);
    binary = copy.binary;
  }
  // A pipe into standard input, fed by a child of its own that exits once
  // the file is written (or the program stopped reading).
  int stdin_ends[2] = {-1, -1};
  pid_t feeder = -1;
  if (options.stdin_pipe) {
    if (pipe(stdin_ends) != 0) throw std::runtime_error("pipe failed");
    std::string bytes = read_file(options.stdin_file);
    feeder = fork();
    if (feeder < 0) throw std::runtime_error("fork failed");
    if (feeder == 0) {
      close(stdin_ends[0]);
      signal(SIGPIPE, SIG_IGN);
      const char* next = bytes.data();
      size_t left = bytes.size();
      while (left > 0) {
        ssize_t put = write(stdin_ends[1], next, left);
        if (put <= 0) break;
        next += put;
        left -= static_cast<size_t>(put);
      }
      _exit(0);
    }
    close(stdin_ends[1]);
  }
  std::vector<std::string> command = command_running(binary, args);
  std::vector<char*> argv;
  for (auto& word : command) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    int in = options.stdin_pipe           ? stdin_ends[0]
             : options.stdin_file.empty() ? open("/dev/null", O_RDONLY)
                                          : open(options.stdin_file.c_str(), O_RDONLY);
    int out = options.stdout_pipe ? pipe_ends[1] : open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    int err = options.merge_stderr ? out : open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (options.stdout_pipe) close(pipe_ends[0]);
    // The program starts with SIGPIPE at its default action, as from a shell.
    signal(SIGPIPE, SIG_DFL);
    for (int spare : {in, out, err})
      if (spare > 2) close(spare);
    if (options.closed_descriptor >= 0) close(options.closed_descriptor);
    if (options.file_size_limit > 0) {
      struct rlimit limit = {static_cast<rlim_t>(options.file_size_limit),
                             static_cast<rlim_t>(options.file_size_limit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (options.cpu_time_limit > 0) {
      // The soft limit only: SIGXCPU when it is reached, as from "ulimit -S -t".
      struct rlimit limit;
      getrlimit(RLIMIT_CPU, &limit);
      if (limit.rlim_max == RLIM_INFINITY || static_cast<rlim_t>(options.cpu_time_limit) < limit.rlim_max)
        limit.rlim_cur = static_cast<rlim_t>(options.cpu_time_limit);
      setrlimit(RLIMIT_CPU, &limit);
    }
    if (options.private_dev && geteuid() == 0) {
      errno = 0;
      if (const char* step = enter_private_dev()) fail_in_child(step, 123);
    }
    if (drop_to_nobody) {
      errno = 0;
      struct passwd* nobody = getpwnam("nobody");
      if (!nobody) fail_in_child("no user nobody", 121);
      // Root's supplementary groups go too, so that no group grants nobody
      // what the file modes refuse.
      if (setgroups(0, nullptr) != 0) fail_in_child("cannot drop the groups", 121);
      if (setgid(nobody->pw_gid) != 0) fail_in_child("cannot take nobody's group", 121);
      if (setuid(nobody->pw_uid) != 0) fail_in_child("cannot become nobody", 121);
    }
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0)
      fail_in_child(("cannot enter " + options.cwd).c_str(), 120);
    execvp(argv[0], argv.data());
    fail_in_child(("cannot run " + command[0]).c_str(), 122);
  }
  std::string piped;
  if (options.stdout_pipe) {
    close(pipe_ends[1]);
    char chunk[4096];
    ssize_t got;
    size_t limit = options.stdout_pipe_closed_after;
    while ((limit == 0 || piped.size() < limit) && (got = read(pipe_ends[0], chunk, sizeof chunk)) > 0)
      piped.append(chunk, static_cast<size_t>(got));
    close(pipe_ends[0]);
  }
  if (options.stdin_pipe) close(stdin_ends[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (feeder > 0) waitpid(feeder, nullptr, 0);
  RunResult result;
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = options.stdout_pipe ? piped : read_file(out_path);
  result.err = options.merge_stderr ? std::string() : read_file(err_path);
  return result;
}

CommandResult run_command(const std::string& command) {
  CommandResult result;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return result;
  char chunk[512];
  size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0) result.out.append(chunk, got);
  // This is a wait status, not an exit code: on Linux a command that exits with 1 gives 256.
  result.status = pclose(pipe);
  return result;
}

std::string command_output(const std::string& command) { return run_command(command).out; }

std::string test_name_of(const std::string& description) {
  std::string name;
  size_t at = 0;
  while (at < description.size()) {
    size_t end = at;
    while (end < description.size() && std::isalnum(static_cast<unsigned char>(description[end]))) ++end;
    std::string word = description.substr(at, end - at);
    // "a" in "Alt+a" is a key, not an article.
    bool article = (word == "a" || word == "an" || word == "the") && (at == 0 || description[at - 1] == ' ') &&
                   end < description.size() && description[end] == ' ';
    if (!word.empty() && !article) {
      word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
      name += word;
    }
    at = std::max(end, at + 1);
  }
  return name;
}

std::string hex_bytes(const std::string& bytes) {
  std::string text;
  // Room for two digits, the space and the terminating zero.
  char digits[4];
  // With a signed char, 0xB0 would be widened to a negative int and print as FFFFFFB0. CR LF comes
  // out as "0D 0A ".
  for (unsigned char b : bytes) {
    std::snprintf(digits, sizeof digits, "%02X ", b);
    text += digits;
  }
  return text;
}

TreeFiles snapshot(const std::string& dir, const std::string& prefix) {
  TreeFiles files;
  for (const std::string& name : list_names(dir + "/" + prefix)) {
    std::string path = prefix + name;
    struct stat st;
    lstat((dir + "/" + path).c_str(), &st);
    if (S_ISLNK(st.st_mode)) {
      char target[4096];
      ssize_t size = readlink((dir + "/" + path).c_str(), target, sizeof target);
      files[path] = "-> " + std::string(target, size > 0 ? static_cast<size_t>(size) : 0);
    } else if (S_ISDIR(st.st_mode)) {
      files[path] = "<dir>";
      files.merge(snapshot(dir, path + "/"));
    } else if (!S_ISREG(st.st_mode)) {
      files[path] = "<not a file>";  // a FIFO, never opened here
    } else {
      files[path] = read_file(dir + "/" + path);
    }
  }
  return files;
}

void make_tree(const std::string& dir, const TreeFiles& files) {
  for (const auto& [name, bytes] : files) {
    std::string path = dir + "/" + name;
    if (name.back() == '/')
      mkdir(path.c_str(), 0755);
    else if (bytes.rfind("-> ", 0) == 0)
      symlink(bytes.substr(3).c_str(), path.c_str());
    else
      write_file(path, bytes);
  }
}
