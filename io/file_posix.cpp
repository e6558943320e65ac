// Raw files on POSIX: open, read, write, rewind, close, identity checks, and
// outputs that replace their file only once they are complete.
#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <string>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include "io/platform.h"

namespace {

int descriptor_of(PlatformFile file) { return static_cast<int>(file); }

// Opens with O_NONBLOCK so that a FIFO without a peer cannot hang the open,
// then switches back to blocking reads and writes.
PlatformFile open_without_blocking(const char* path, int flags) {
  int fd;
  do {
    fd = open(path, flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return NO_PLATFORM_FILE;
  int status = fcntl(fd, F_GETFL);
  if (status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) < 0) {
    close(fd);
    return NO_PLATFORM_FILE;
  }
  return fd;
}

FileIdentity identity_of(const struct stat& st) {
  return {true, static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

// Standard output stays the same file for the whole run: looked at once.
bool is_standard_output(const struct stat& st) {
  static const FileIdentity standard_output = [] {
    struct stat out;
    return fstat(STDOUT_FILENO, &out) == 0 ? identity_of(out) : FileIdentity{};
  }();
  return same_file_identity(identity_of(st), standard_output);
}

// ---- Outputs written through a temporary file ----

// The outputs now being written through a temporary file. A fixed table of
// plain pointers, so that the signal handler can walk it without a lock or
// an allocation; a slot's temporary path is published last and withdrawn
// first. The program has at most one output open at a time.
constexpr int REPLACEMENT_SLOTS = 4;

struct Replacement {
  int descriptor = -1;
  std::string final_path;
  std::string temp_path;
  bool replaces_a_file = false;  // a file of that name exists and is replaced
  off_t written = 0;             // bytes written so far
  off_t writeback_from = 0;      // the first byte whose writeback is not started
};

Replacement replacements[REPLACEMENT_SLOTS];
std::atomic<const char*> pending_temp_paths[REPLACEMENT_SLOTS];

constexpr int ENDING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int ENDING_SIGNAL_COUNT = sizeof ENDING_SIGNALS / sizeof ENDING_SIGNALS[0];
struct sigaction actions_before[ENDING_SIGNAL_COUNT];
bool handlers_installed = false;

// Removes the temporary files, then lets the signal do what it would have
// done without this handler (normally end the program).
void remove_temporaries_and_end(int signal_number) {
  int saved_errno = errno;
  for (auto& slot : pending_temp_paths)
    if (const char* temp = slot.load()) unlink(temp);
  for (int i = 0; i < ENDING_SIGNAL_COUNT; ++i)
    if (ENDING_SIGNALS[i] == signal_number) sigaction(signal_number, &actions_before[i], nullptr);
  // Blocked while this handler runs; delivered again as it returns.
  raise(signal_number);
  errno = saved_errno;
}

void install_ending_handlers() {
  if (handlers_installed) return;
  handlers_installed = true;
  struct sigaction action = {};
  action.sa_handler = remove_temporaries_and_end;
  sigemptyset(&action.sa_mask);
  for (int signal_number : ENDING_SIGNALS) sigaddset(&action.sa_mask, signal_number);
  for (int i = 0; i < ENDING_SIGNAL_COUNT; ++i) {
    if (sigaction(ENDING_SIGNALS[i], nullptr, &actions_before[i]) != 0) continue;
    // A signal ignored by whoever started the program (nohup) stays ignored.
    if (actions_before[i].sa_handler == SIG_IGN) continue;
    sigaction(ENDING_SIGNALS[i], &action, nullptr);
  }
}

// Six letters or digits, different from call to call and process to process.
std::string random_suffix() {
  static unsigned long long state = 0;
  if (state == 0) {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    state = static_cast<unsigned long long>(now.tv_nsec) ^
            (static_cast<unsigned long long>(now.tv_sec) << 20) ^
            (static_cast<unsigned long long>(getpid()) << 40) ^ 0x9E3779B97F4A7C15ull;
  }
  static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string suffix;
  for (int i = 0; i < 6; ++i) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    suffix += letters[(state >> 33) % (sizeof letters - 1)];
  }
  return suffix;
}

// ".NAME.hanswap-" in the directory of the path, before the random suffix.
std::string temp_path_stem(const std::string& path) {
  size_t slash = path.rfind('/');
  size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  return path.substr(0, name_start) + "." + path.substr(name_start) + ".hanswap-";
}

// A new temporary file beside the path, with the replaced file's owner and
// permission bits when there is one (else 0666 less the umask), entered in
// the table. NO_PLATFORM_FILE when it cannot be made.
PlatformFile create_replacement(const char* path, const struct stat* replaced) {
  int slot = 0;
  while (slot < REPLACEMENT_SLOTS && replacements[slot].descriptor >= 0) ++slot;
  if (slot == REPLACEMENT_SLOTS) return NO_PLATFORM_FILE;

  std::string stem = temp_path_stem(path);
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = stem + random_suffix();
    // A replacement starts private: its text is the old file's, which may
    // not be for everyone, until its permission bits are set.
    fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
              replaced ? 0600 : 0666);
    if (fd < 0 && errno != EEXIST && errno != EINTR) return NO_PLATFORM_FILE;
  }
  if (fd < 0) return NO_PLATFORM_FILE;
  if (replaced) {
    // The owner can only be kept by root (or the group by a member); a
    // failure leaves the file ours, as an editor's save would.
    static const uid_t own_user = geteuid();
    static const gid_t own_group = getegid();
    if (replaced->st_uid != own_user || replaced->st_gid != own_group) {
      int owner_kept = fchown(fd, replaced->st_uid, replaced->st_gid);
      (void)owner_kept;
    }
    if (fchmod(fd, replaced->st_mode & 07777) != 0) {
      close(fd);
      unlink(temp.c_str());
      return NO_PLATFORM_FILE;
    }
  }

  install_ending_handlers();
  replacements[slot].descriptor = fd;
  replacements[slot].final_path = path;
  replacements[slot].temp_path = temp;
  replacements[slot].replaces_a_file = replaced != nullptr;
  pending_temp_paths[slot].store(replacements[slot].temp_path.c_str());
  return fd;
}

// ---- Early writeback of a file that replaces another ----

// ext4 writes out a file's delayed blocks when it is renamed over another
// file, so that a power loss leaves the old text or the new, and the rename
// waits for the disk. A small thread asks the kernel to start that
// writeback every WRITEBACK_STEP bytes while the conversion goes on, so that
// the rename finds little left to do. The caller still writes every byte
// itself; the thread only calls sync_file_range, which may wait for the
// disk's queue. Linux only; elsewhere the rename does it all, as before.
#if defined(__linux__) && defined(SYNC_FILE_RANGE_WRITE)
#define HANSWAP_EARLY_WRITEBACK 1

constexpr off_t WRITEBACK_STEP = off_t{4} << 20;

struct WritebackStarter {
  pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t changed = PTHREAD_COND_INITIALIZER;
  bool started = false;
  bool unavailable = false;  // no thread could be had: the rename does it all
  bool busy = false;         // a range is handed over and not yet started
  int descriptor = -1;
  off_t from = 0;
  off_t to = 0;
};
WritebackStarter writeback;

void* run_writeback_starter(void*) {
  pthread_mutex_lock(&writeback.lock);
  for (;;) {
    while (!writeback.busy) pthread_cond_wait(&writeback.changed, &writeback.lock);
    int fd = writeback.descriptor;
    off_t from = writeback.from;
    off_t to = writeback.to;
    pthread_mutex_unlock(&writeback.lock);
    // Only a hint: a failure here is no failure of the output.
    (void)sync_file_range(fd, from, to - from, SYNC_FILE_RANGE_WRITE);
    pthread_mutex_lock(&writeback.lock);
    writeback.busy = false;
    pthread_cond_broadcast(&writeback.changed);
  }
}

// Starts the thread once, with every signal blocked in it, so that the
// handlers above run on the main thread. With the lock held.
bool writeback_starter_available() {
  if (writeback.started || writeback.unavailable) return writeback.started;
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &before);
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_attr_setstacksize(&attributes, 64 * 1024);
  pthread_t thread;
  writeback.started = pthread_create(&thread, &attributes, run_writeback_starter, nullptr) == 0;
  writeback.unavailable = !writeback.started;
  pthread_attr_destroy(&attributes);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return writeback.started;
}

// Counts bytes written to a replacement and hands the thread the range
// written since its last one, once that is WRITEBACK_STEP or more and the
// thread is free (else the range grows until the next write).
void note_written(Replacement& replacement, size_t count) {
  replacement.written += static_cast<off_t>(count);
  if (!replacement.replaces_a_file || replacement.written - replacement.writeback_from < WRITEBACK_STEP) return;
  pthread_mutex_lock(&writeback.lock);
  if (!writeback.busy && writeback_starter_available()) {
    writeback.descriptor = replacement.descriptor;
    writeback.from = replacement.writeback_from;
    writeback.to = replacement.written;
    writeback.busy = true;
    replacement.writeback_from = replacement.written;
    pthread_cond_broadcast(&writeback.changed);
  }
  pthread_mutex_unlock(&writeback.lock);
}

// Waits until the thread is done with the file, before it is closed.
void finish_writeback(int fd) {
  pthread_mutex_lock(&writeback.lock);
  while (writeback.busy && writeback.descriptor == fd) pthread_cond_wait(&writeback.changed, &writeback.lock);
  pthread_mutex_unlock(&writeback.lock);
}
#endif

}  // namespace

PlatformFile platform_open_read(const char* path) {
  if (!path) return NO_PLATFORM_FILE;
  PlatformFile fd = open_without_blocking(path, O_RDONLY);
  if (fd == NO_PLATFORM_FILE) return NO_PLATFORM_FILE;
  // Directories open fine for reading on POSIX, and devices or FIFOs would
  // never end; only regular files are inputs.
  struct stat st;
  if (fstat(descriptor_of(fd), &st) != 0 || !S_ISREG(st.st_mode)) {
    platform_close(fd);
    return NO_PLATFORM_FILE;
  }
  return fd;
}

PlatformFile platform_create_write(const char* path) {
  if (!path) return NO_PLATFORM_FILE;
  // Only a plain regular file, or a name that is free, is replaced through a
  // temporary file: renaming onto a link would replace the link itself
  // (/dev/stdout is one), and a FIFO or a device is no file to replace.
  struct stat link_st;
  bool exists = lstat(path, &link_st) == 0;
  bool replaceable = exists ? S_ISREG(link_st.st_mode) && !is_standard_output(link_st)
                            : errno == ENOENT;
  // Root may open any file for writing, so a file that grants write access
  // to nobody is refused here, before O_TRUNC could empty it. A link is
  // judged by the file it leads to, if any.
  struct stat target_st = link_st;
  bool target_exists = exists && (!S_ISLNK(link_st.st_mode) || stat(path, &target_st) == 0);
  if (target_exists && (target_st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    errno = EACCES;
    return NO_PLATFORM_FILE;
  }
  if (replaceable) {
    PlatformFile fd = create_replacement(path, exists ? &link_st : nullptr);
    if (fd != NO_PLATFORM_FILE) return fd;
  }
  return open_without_blocking(path, O_WRONLY | O_CREAT | O_TRUNC);
}

bool platform_finish_write(PlatformFile file, bool keep) {
#if HANSWAP_EARLY_WRITEBACK
  finish_writeback(descriptor_of(file));
#endif
  bool ok = platform_close(file);
  for (int slot = 0; slot < REPLACEMENT_SLOTS; ++slot) {
    Replacement& replacement = replacements[slot];
    if (replacement.descriptor != descriptor_of(file)) continue;
    const char* temp = replacement.temp_path.c_str();
    if (keep && ok) ok = rename(temp, replacement.final_path.c_str()) == 0;
    if (!keep || !ok) unlink(temp);
    pending_temp_paths[slot].store(nullptr);
    replacement = Replacement{};
    return ok;
  }
  return ok;
}

long platform_read(PlatformFile file, void* buffer, size_t size) {
  ssize_t got;
  do {
    got = read(descriptor_of(file), buffer, size);
  } while (got < 0 && errno == EINTR);
  return got < 0 ? -1 : static_cast<long>(got);
}

bool platform_write_all(PlatformFile file, const void* bytes, size_t count) {
  const char* next = static_cast<const char*>(bytes);
  while (count > 0) {
    ssize_t put = write(descriptor_of(file), next, count);
    if (put < 0 && errno == EINTR) continue;
    // A write that takes nothing would be retried forever: count it failed.
    if (put <= 0) return false;
    next += put;
    count -= static_cast<size_t>(put);
  }
#if HANSWAP_EARLY_WRITEBACK
  size_t written = static_cast<size_t>(next - static_cast<const char*>(bytes));
  for (Replacement& replacement : replacements)
    if (replacement.descriptor == descriptor_of(file)) note_written(replacement, written);
#endif
  return true;
}

bool platform_rewind(PlatformFile file) { return lseek(descriptor_of(file), 0, SEEK_SET) == 0; }

// Not retried on EINTR: Linux has released the descriptor by then.
bool platform_close(PlatformFile file) { return close(descriptor_of(file)) == 0; }

FileIdentity platform_file_identity(PlatformFile file) {
  struct stat st;
  if (fstat(descriptor_of(file), &st) != 0) return {};
  return identity_of(st);
}

bool platform_is_standard_output(PlatformFile file) {
  struct stat st;
  return fstat(descriptor_of(file), &st) == 0 && is_standard_output(st);
}

FileIdentity platform_path_identity(const char* path) {
  struct stat st;
  if (!path || stat(path, &st) != 0) return {};
  return identity_of(st);
}
