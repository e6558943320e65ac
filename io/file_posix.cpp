// Raw files on POSIX: open, read, write, rewind, close, identity checks, and
// outputs that replace their file only once they are complete.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "io/file_identity_posix.h"
#include "io/platform.h"
#include "io/signal_cleanup.h"
#include "io/temporary_names.h"

namespace {

constexpr PlatformFile NO_PLATFORM_FILE = -1;

int descriptor_of(PlatformFile file) { return static_cast<int>(file); }

// The reason of the latest failure on this thread, for platform_error().
thread_local int saved_error = 0;

// Keeps errno as the reason of a failure (EIO when a check of ours, not a
// system call, refused) and gives false.
bool failed() {
  saved_error = errno != 0 ? errno : EIO;
  return false;
}

// Opens with O_NONBLOCK so that a FIFO without a peer cannot hang the open,
// then switches back to blocking reads and writes (an output written in
// place: a FIFO or a device).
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

// Standard output stays the same file for the whole run: looked at once.
bool is_standard_output(const struct stat& st) {
  static const FileIdentity standard_output = [] {
    struct stat out;
    return fstat(STDOUT_FILENO, &out) == 0 ? identity_of_stat(out) : FileIdentity{};
  }();
  return same_file_identity(identity_of_stat(st), standard_output);
}

// ---- Outputs written through a temporary file ----

// The outputs now being written through a temporary file, or created in
// place under a free name, or closed and waiting to be put in place: one
// at a time, or with workers one open for each and one pending for each
// match in flight (at most 2 for each of 16 workers), and a few spare.
constexpr int REPLACEMENT_SLOTS = 64;

struct Replacement {
  bool taken = false;
  int descriptor = -1;  // -1 once closed
  // The folder of the output as open_folder_of gives it (AT_FDCWD where
  // the names hold its path): its files are made, renamed and removed by
  // their names in it.
  int folder = -1;
  std::string final_name;
  // The file removed when the output is dropped or a signal ends the run:
  // the temporary file, or the final name itself for an output created in
  // place (no temporary could be made beside a free name).
  std::string removable_name;
  bool created_in_place = false;
  int cleanup_slot = -1;
  bool replaces_a_file = false;  // a file of that name exists and is replaced
  uint64_t replaced_bytes = 0;   // the disk space of that file, as its look found it
  // While the output is pending, the file it replaces, held open (O_PATH):
  // the rename then leaves freeing it to the last close, which another
  // thread makes later (platform_close_deferred).
  int replaced_file = -1;
  // Made without a name (O_TMPFILE), named only when it is closed pending:
  // whatever ends the run before leaves nothing behind.
  bool unnamed = false;
  std::string temporary_stem;  // of the name an unnamed one gets, after the folder's prefix
  off_t written = 0;             // bytes written so far
  off_t writeback_from = 0;      // the first byte whose writeback is not started
  // A write handed to the background writer: under way (or finished and
  // not yet looked at), its size, and the failure of a finished one not
  // yet reported.
  bool write_pending = false;
  size_t pending_count = 0;
  int write_error = 0;
};

Replacement replacements[REPLACEMENT_SLOTS];

// Held while a slot is taken, freed, or looked up by its descriptor; the
// rest of a slot is its own thread's.
pthread_mutex_t replacements_lock = PTHREAD_MUTEX_INITIALIZER;

Replacement* replacement_of(int fd) {
  pthread_mutex_lock(&replacements_lock);
  Replacement* found = nullptr;
  for (Replacement& replacement : replacements)
    if (replacement.taken && replacement.descriptor == fd) found = &replacement;
  pthread_mutex_unlock(&replacements_lock);
  return found;
}

Replacement* free_replacement() {
  pthread_mutex_lock(&replacements_lock);
  Replacement* found = nullptr;
  for (Replacement& replacement : replacements) {
    if (replacement.taken) continue;
    replacement.taken = true;
    found = &replacement;
    break;
  }
  pthread_mutex_unlock(&replacements_lock);
  return found;
}

// The descriptor of a slot, set once it is open and cleared before it is
// closed, so that a descriptor that another thread gets next never finds it.
void set_descriptor(Replacement& replacement, int fd) {
  pthread_mutex_lock(&replacements_lock);
  replacement.descriptor = fd;
  pthread_mutex_unlock(&replacements_lock);
}

void release_replacement(Replacement& replacement) {
  pthread_mutex_lock(&replacements_lock);
  replacement = Replacement{};
  pthread_mutex_unlock(&replacements_lock);
}

// Seeded from the clock, the process and the thread, so that two runs or
// two threads at once try different names; a forked child seeds it afresh.
thread_local bool suffix_seeded = false;
thread_local uint64_t suffix_state = 0;

uint64_t temporary_suffix_state() {
  if (!suffix_seeded) {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    suffix_state = static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(now.tv_sec) << 20) ^
                   (static_cast<uint64_t>(getpid()) << 40) ^ 0x9E3779B97F4A7C15ull ^
                   (reinterpret_cast<uintptr_t>(&suffix_state) * 0xD6E8FEB86659FD93ull);
    suffix_seeded = true;
  }
  return suffix_state++;
}

// A folder is opened only to name files in it: O_PATH (Linux) and O_SEARCH
// need no permission to read it.
#if defined(O_PATH)
constexpr int FOLDER_ACCESS = O_PATH;
#elif defined(O_SEARCH)
constexpr int FOLDER_ACCESS = O_SEARCH;
#else
constexpr int FOLDER_ACCESS = O_RDONLY;
#endif

// The folder that the path's last name is in, as the *at calls name files
// in it: by the folder's whole path where any name in it fits the system's
// path limit (descriptor AT_FDCWD, each name after `prefix`), else open, so
// that a temporary file fits wherever its final name does, however long the
// folder's path.
struct OpenFolder {
  int descriptor = -1;  // -1 when it could not be opened
  std::string path;
  std::string prefix;  // the folder's path and a slash where named by it, else empty
  std::string name;    // the last name of the path
};

OpenFolder open_folder_of(const std::string& path) {
  OpenFolder folder;
  size_t slash = path.rfind('/');
  folder.path = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  folder.name = path.substr(slash == std::string::npos ? 0 : slash + 1);
  // NAME_MAX bytes and the nul after the prefix.
  if (slash == std::string::npos || slash + 1 + 256 < PATH_MAX) {
    folder.descriptor = AT_FDCWD;
    folder.prefix = path.substr(0, slash == std::string::npos ? 0 : slash + 1);
    return folder;
  }
  do {
    folder.descriptor = open(folder.path.c_str(), FOLDER_ACCESS | O_DIRECTORY | O_CLOEXEC);
  } while (folder.descriptor < 0 && errno == EINTR);
  return folder;
}

// Closes an open folder of open_folder_of, one named by its path aside.
void close_folder(int folder) {
  if (folder >= 0) close(folder);
}

// Closes a descriptor on the way out of a failure, keeping its errno.
void close_after_failure(int fd) {
  int saved_errno = errno;
  if (fd >= 0) close(fd);
  errno = saved_errno;
}

// What an output's folder is like, asked once per folder in a row (on
// each thread): the longest name it takes, and whether it has a default
// ACL, which gives a new file its permission bits in place of the umask.
struct FolderFacts {
  size_t name_limit = 255;
  bool default_acl = false;
};

const FolderFacts& facts_of(const OpenFolder& folder) {
  thread_local std::string last_folder;
  thread_local bool known = false;
  thread_local FolderFacts facts;
  if (!known || folder.path != last_folder) {
    long limit = folder.descriptor >= 0 ? fpathconf(folder.descriptor, _PC_NAME_MAX)
                                        : pathconf(folder.path.c_str(), _PC_NAME_MAX);
    facts.name_limit = limit > 0 ? static_cast<size_t>(limit) : 255;
    facts.default_acl = getxattr(folder.path.c_str(), "system.posix_acl_default", nullptr, 0) > 0;
    last_folder = folder.path;
    known = limit > 0;  // a folder not there yet is asked again
  }
  return facts;
}

// The umask, read while the program starts on one thread (reading it means
// setting it, which would race with files made on other threads); the
// program never changes it.
mode_t read_umask() {
  mode_t mask = umask(022);
  umask(mask);
  return mask;
}
const mode_t process_umask = read_umask();

// The permission bits a replacement is made with: the replaced file's, so
// that it never grants more; the umask may take some away (fchmod puts
// them back). Nothing is written into it before its attributes are set.
mode_t creation_mode(const struct stat* replaced) { return replaced ? replaced->st_mode & 0777 : 0666; }

// Extended attributes, the POSIX ACL among them (system.posix_acl_access),
// copied from the replaced file where the file system lets us; one that
// cannot be read or set is left out, as cp -a leaves it.
void copy_extended_attributes(const char* from, int to) {
  ssize_t list_size = listxattr(from, nullptr, 0);
  if (list_size <= 0) return;
  std::vector<char> names(static_cast<size_t>(list_size));
  list_size = listxattr(from, names.data(), names.size());
  if (list_size <= 0) return;
  std::vector<char> value;
  for (size_t at = 0; at < static_cast<size_t>(list_size); at += std::strlen(&names[at]) + 1) {
    const char* name = &names[at];
    ssize_t size = getxattr(from, name, nullptr, 0);
    if (size < 0) continue;
    value.resize(static_cast<size_t>(size));
    size = getxattr(from, name, value.data(), value.size());
    if (size < 0) continue;
    (void)fsetxattr(to, name, value.data(), static_cast<size_t>(size), 0);
  }
}

uid_t own_user() {
  static const uid_t user = geteuid();
  return user;
}

// Gives the new file what the replaced one had: its owner where we may set
// it (root, or a group we belong to), its permission bits without set-user-
// and set-group-ID, and its extended attributes. False when the permission
// bits cannot be set: the text would then be readable by more than before.
bool take_over_attributes(int fd, const char* replaced_path, const struct stat& replaced,
                          const FolderFacts& folder) {
  static const gid_t own_group = getegid();
  // Rule: a replaced file keeps its owner. Only where it is not ours.
  if (replaced.st_uid != own_user() || replaced.st_gid != own_group) {
    int owner_kept = fchown(fd, replaced.st_uid, replaced.st_gid);
    (void)owner_kept;  // a failure leaves the file ours, as an editor's save would
  }
  // Rule: a replaced file keeps its mode. Only where the making did not give
  // it already: the umask took bits away, the sticky bit, a default ACL.
  mode_t wanted = replaced.st_mode & 01777;
  if ((creation_mode(&replaced) & ~process_umask) != wanted || folder.default_acl)
    if (fchmod(fd, wanted) != 0) return false;
  // Rule: a replaced file keeps its xattrs and ACL; whether it has any, only
  // the list tells.
  copy_extended_attributes(replaced_path, fd);
  return true;
}

// The stem with one random suffix after another until make_one makes a
// file under that name (true); a failure other than a name already taken
// (EEXIST) ends the attempts. The name made, or empty.
template <typename MakeOne>
std::string take_temporary_name(const std::string& stem, MakeOne make_one) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = stem;
    uint64_t state = temporary_suffix_state();
    append_temporary_suffix(name, state);
    if (make_one(name)) return name;
    if (errno != EEXIST && errno != EINTR) break;
  }
  return {};
}

// What a replacement is to replace: whether a file is there, and its disk
// space as the look found it (for the closers' count).
void note_replaced_file(Replacement& replacement, const struct stat* replaced) {
  replacement.replaces_a_file = replaced != nullptr;
  if (replaced) replacement.replaced_bytes = static_cast<uint64_t>(replaced->st_blocks) * 512;
}

// A new temporary file in the open folder, beside its final name (whose
// whole path is final_path), registered for removal by the signal cleanup
// before any signal can see it, and given the replaced file's attributes
// when there is one (else 0666 less the umask). The output keeps the
// folder open. NO_PLATFORM_FILE when it cannot be made; the folder is then
// the caller's to close.
PlatformFile create_replacement(const OpenFolder& open_folder, const std::string& final_path,
                                const struct stat* replaced) {
  Replacement* replacement = free_replacement();
  if (!replacement) {
    errno = EMFILE;
    return NO_PLATFORM_FILE;
  }

  int folder = open_folder.descriptor;
  std::string final_name = open_folder.prefix + open_folder.name;
  const FolderFacts& facts = facts_of(open_folder);
  std::string stem = open_folder.prefix + temporary_name_stem(open_folder.name, facts.name_limit);
  int fd = -1;
  // Rule: temporaries are removed on every ending signal. Each name is
  // registered before the file is made under it, so no signal mask is
  // needed (see begin_temporary_change).
  begin_temporary_change();
  std::string temp = take_temporary_name(stem, [&](const std::string& name) {
    replacement->removable_name = name;
    replacement->cleanup_slot = register_temporary_file(folder, replacement->removable_name.c_str());
    if (replacement->cleanup_slot < 0) {
      errno = EMFILE;
      return false;
    }
    // Rule: the temporary is made beside the output, under a new name.
    fd = openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, creation_mode(replaced));
    if (fd >= 0) return true;
    withdraw_temporary_file(replacement->cleanup_slot);
    replacement->cleanup_slot = -1;
    return false;
  });
  end_temporary_change();
  if (fd < 0) {
    release_replacement(*replacement);
    return NO_PLATFORM_FILE;
  }

  if (replaced && !take_over_attributes(fd, final_path.c_str(), *replaced, facts)) {
    int saved_errno = errno;
    begin_temporary_change();
    close(fd);
    unlinkat(folder, temp.c_str(), 0);
    withdraw_temporary_file(replacement->cleanup_slot);
    end_temporary_change();
    release_replacement(*replacement);
    errno = saved_errno;
    return NO_PLATFORM_FILE;
  }
  replacement->folder = folder;
  replacement->final_name = final_name;
  note_replaced_file(*replacement, replaced);
  set_descriptor(*replacement, fd);
  return fd;
}

// As create_replacement, without a name yet: the new file's inode is made
// outside the folder's lock, which several threads making outputs in one
// folder would otherwise wait for in turn. NO_PLATFORM_FILE where the file
// system makes no such file.
PlatformFile create_unnamed_replacement(const OpenFolder& open_folder, const std::string& final_path,
                                        const struct stat* replaced) {
#if defined(O_TMPFILE)
  static const bool proc_fd_there = access("/proc/self/fd", X_OK) == 0;
  if (!proc_fd_there) {
    errno = EOPNOTSUPP;
    return NO_PLATFORM_FILE;
  }
  Replacement* replacement = free_replacement();
  if (!replacement) {
    errno = EMFILE;
    return NO_PLATFORM_FILE;
  }
  const FolderFacts& facts = facts_of(open_folder);
  int fd;
  // Rule: with workers, the temporary is made without a name (O_TMPFILE).
  do {
    fd = openat(open_folder.descriptor, open_folder.descriptor == AT_FDCWD ? open_folder.path.c_str() : ".",
                O_TMPFILE | O_WRONLY | O_CLOEXEC, creation_mode(replaced));
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0 && replaced && !take_over_attributes(fd, final_path.c_str(), *replaced, facts)) {
    close_after_failure(fd);
    fd = -1;
  }
  if (fd < 0) {
    release_replacement(*replacement);
    return NO_PLATFORM_FILE;
  }
  replacement->folder = open_folder.descriptor;
  replacement->final_name = open_folder.prefix + open_folder.name;
  note_replaced_file(*replacement, replaced);
  replacement->unnamed = true;
  replacement->temporary_stem = open_folder.prefix + temporary_name_stem(open_folder.name, facts.name_limit);
  set_descriptor(*replacement, fd);
  return fd;
#else
  (void)open_folder, (void)final_path, (void)replaced;
  errno = EOPNOTSUPP;
  return NO_PLATFORM_FILE;
#endif
}

// Gives an unnamed replacement its temporary name beside its final one,
// registered with the signal cleanup; false when it cannot be linked there.
bool name_replacement(Replacement& replacement) {
  const std::string& stem = replacement.temporary_stem;
  // Linked by its path in /proc: AT_EMPTY_PATH would need a privilege.
  std::string own_path = "/proc/self/fd/" + std::to_string(replacement.descriptor);
  // Rule: temporaries are removed on every ending signal; registered
  // before the link is made, as in create_replacement.
  begin_temporary_change();
  std::string named = take_temporary_name(stem, [&](const std::string& name) {
    replacement.removable_name = name;
    replacement.cleanup_slot = register_temporary_file(replacement.folder, replacement.removable_name.c_str());
    if (replacement.cleanup_slot < 0) {
      errno = EMFILE;
      return false;
    }
    if (linkat(AT_FDCWD, own_path.c_str(), replacement.folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    withdraw_temporary_file(replacement.cleanup_slot);
    replacement.cleanup_slot = -1;
    return false;
  });
  if (named.empty()) replacement.removable_name.clear();
  end_temporary_change();
  return !named.empty();
}

// A free name whose folder takes no temporary file: the output is made
// there directly, and removed again when it is dropped or a signal ends the
// run, so that no partial file stays under the name. The folder as for
// create_replacement.
PlatformFile create_in_place(const OpenFolder& open_folder) {
  int folder = open_folder.descriptor;
  std::string name = open_folder.prefix + open_folder.name;
  Replacement* replacement = free_replacement();
  if (!replacement) {
    errno = EMFILE;
    return NO_PLATFORM_FILE;
  }
  hold_ending_signals();
  int fd;
  do {
    fd = openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0) {
    replacement->removable_name = name;
    replacement->cleanup_slot = register_temporary_file(folder, replacement->removable_name.c_str());
    replacement->folder = folder;
    replacement->final_name = name;
    replacement->created_in_place = true;
    set_descriptor(*replacement, fd);
  }
  release_ending_signals();
  if (fd < 0) {
    release_replacement(*replacement);
    return NO_PLATFORM_FILE;
  }
  return fd;
}

// The path with every link resolved, or empty when that fails (a dangling
// link, a loop).
std::string resolved_path(const char* path) {
  char* resolved = realpath(path, nullptr);
  if (!resolved) return {};
  std::string whole(resolved);
  free(resolved);
  return whole;
}

void forget_helper_threads_in_child();

// Starts a detached thread with a small stack and every signal blocked in
// it, so that the handlers run on the main thread; false when none can be
// had.
bool start_helper_thread(void* (*run)(void*)) {
  static const bool fork_handled = pthread_atfork(nullptr, nullptr, forget_helper_threads_in_child) == 0;
  (void)fork_handled;
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &before);
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_attr_setstacksize(&attributes, 64 * 1024);
  pthread_t thread;
  bool started = pthread_create(&thread, &attributes, run, nullptr) == 0;
  pthread_attr_destroy(&attributes);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return started;
}

// ---- Replaced files freed off the main thread ----

// Freeing a replaced file can wait for the disk (a discard for each of its
// extents, on a file system mounted with "discard"): a few small threads
// make the last closes of replaced files while the run goes on. One at a
// time, they take the descriptors CLOSE_BATCH at a time, so that a run over
// many small files wakes a closer once for every batch, not for every file,
// or sooner once the queued files take MOST_QUEUED_BYTES of the disk (the
// rest of a batch waits for the next files, platform_close_deferred or the
// end of the process), and a closer is started when a batch finds none
// waiting. While workers run, each file goes to a closer at once, and all
// CLOSER_THREADS are started. They are kept to the end of the process.
constexpr int CLOSER_THREADS = 16;
constexpr int CLOSE_BATCH = 64;
// The disk space of the queued files at which a closer takes them, batch
// or not: files that replaced ones hold are not given back to the disk.
constexpr uint64_t MOST_QUEUED_BYTES = uint64_t{64} << 20;
// Descriptors held for the closers at most, queued or being closed: well
// below the process's limit, so that inputs and outputs still open. When
// all are taken, the caller closes.
constexpr int MOST_DEFERRED = 256;

// Plain data, so that the threads still find it while the program exits.
struct DeferredCloses {
  pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t waiting = PTHREAD_COND_INITIALIZER;  // for a batch
  pthread_cond_t closed = PTHREAD_COND_INITIALIZER;   // a batch is closed
  int descriptors[MOST_DEFERRED];
  uint64_t bytes[MOST_DEFERRED];  // the disk space of each
  int count = 0;                  // queued
  uint64_t queued_bytes = 0;
  int closing = 0;  // taken by a closer, not yet closed
  int started = 0;
  int idle = 0;              // closers waiting for a batch
  bool unavailable = false;  // no thread could be had: closed by the caller
};
DeferredCloses closer;

// A quarter of the descriptors the process may open, at most MOST_DEFERRED.
int deferred_limit() {
  static const int limit = [] {
    struct rlimit files;
    if (getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY) return MOST_DEFERRED;
    return static_cast<int>(std::min<rlim_t>(MOST_DEFERRED, files.rlim_cur / 4));
  }();
  return limit;
}

// Closes the descriptors, each run of consecutive numbers among them in one
// close_range where Linux has it: every number in such a run is one of
// ours, open, so no other file can be closed by it. The held files of a run
// over many files mostly get consecutive numbers (each the lowest free).
void close_batch(int* descriptors, int count) {
  std::sort(descriptors, descriptors + count);
  for (int first = 0; first < count;) {
    int last = first;
    while (last + 1 < count && descriptors[last + 1] == descriptors[last] + 1) ++last;
#if defined(SYS_close_range)
    if (last > first &&
        syscall(SYS_close_range, static_cast<unsigned>(descriptors[first]), static_cast<unsigned>(descriptors[last]),
                0u) == 0) {
      first = last + 1;
      continue;
    }
#endif
    for (int i = first; i <= last; ++i) close(descriptors[i]);
    first = last + 1;
  }
}

// Outputs are written on several threads at once (workers run).
std::atomic<bool> outputs_on_threads{false};

// While workers run, each replaced file goes to a closer at once: the
// closers then keep pace with the workers' renames.
int batch_size() { return outputs_on_threads.load(std::memory_order_relaxed) ? 1 : CLOSE_BATCH; }

void* run_closer(void*) {
  int batch[CLOSE_BATCH];
  pthread_mutex_lock(&closer.lock);
  for (;;) {
    ++closer.idle;
    while (closer.count == 0 || (closer.count < batch_size() && closer.queued_bytes < MOST_QUEUED_BYTES))
      pthread_cond_wait(&closer.waiting, &closer.lock);
    --closer.idle;
    int taken = std::min(closer.count, batch_size() == 1 ? 1 : CLOSE_BATCH);
    closer.count -= taken;
    for (int i = 0; i < taken; ++i) closer.queued_bytes -= closer.bytes[closer.count + i];
    std::memcpy(batch, closer.descriptors + closer.count, sizeof(int) * static_cast<size_t>(taken));
    closer.closing += taken;
    pthread_mutex_unlock(&closer.lock);
    close_batch(batch, taken);
    pthread_mutex_lock(&closer.lock);
    closer.closing -= taken;
    pthread_cond_broadcast(&closer.closed);
  }
}

void defer_close(int fd, uint64_t bytes) {
  int taken_back[CLOSE_BATCH];
  int taken = 0;
  pthread_mutex_lock(&closer.lock);
  bool handed = !closer.unavailable && closer.count + closer.closing < deferred_limit();
  bool wake = false;
  if (handed) {
    closer.descriptors[closer.count] = fd;
    closer.bytes[closer.count++] = bytes;
    bool space_was_short = closer.queued_bytes >= MOST_QUEUED_BYTES;
    closer.queued_bytes += bytes;
    wake = closer.count % batch_size() == 0 || (!space_was_short && closer.queued_bytes >= MOST_QUEUED_BYTES);
    // While workers run, every closer at once: they free files side by side.
    bool every_closer = batch_size() == 1;
    while (wake && (closer.idle == 0 || every_closer) && closer.started < CLOSER_THREADS) {
      if (!start_helper_thread(run_closer)) {
        closer.unavailable = closer.started == 0;
        break;
      }
      ++closer.started;
      if (!every_closer) break;
    }
    // Without any closer the batch is the caller's after all.
    if (closer.unavailable) {
      taken = closer.count;
      std::memcpy(taken_back, closer.descriptors, sizeof(int) * static_cast<size_t>(taken));
      closer.count = 0;
      closer.queued_bytes = 0;
      wake = false;
    }
  }
  pthread_mutex_unlock(&closer.lock);
  // Woken without the lock held, so that the closer need not wait for it.
  if (wake) pthread_cond_signal(&closer.waiting);
  if (!handed) close(fd);
  for (int i = 0; i < taken; ++i) close(taken_back[i]);
}

// Closes the queued descriptors on the calling thread and waits for the
// closers' batches; true when any was held.
bool close_every_deferred() {
  bool any = false;
  pthread_mutex_lock(&closer.lock);
  for (;;) {
    if (closer.count > 0) {
      int fd = closer.descriptors[--closer.count];
      closer.queued_bytes -= closer.bytes[closer.count];
      pthread_mutex_unlock(&closer.lock);
      close(fd);
      any = true;
      pthread_mutex_lock(&closer.lock);
      continue;
    }
    if (closer.closing == 0) break;
    any = true;
    pthread_cond_wait(&closer.closed, &closer.lock);
  }
  pthread_mutex_unlock(&closer.lock);
  return any;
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

// Starts the thread once. With the lock held.
bool writeback_starter_available() {
  if (writeback.started || writeback.unavailable) return writeback.started;
  writeback.started = start_helper_thread(run_writeback_starter);
  writeback.unavailable = !writeback.started;
  return writeback.started;
}

// Counts bytes written to a replacement and hands the thread the range
// written since its last one, once that is WRITEBACK_STEP or more and the
// thread is free (else the range grows until the next write).
void note_written(Replacement& replacement, size_t count) {
  replacement.written += static_cast<off_t>(count);
  if (!replacement.replaces_a_file || replacement.written - replacement.writeback_from < WRITEBACK_STEP) return;
  if (outputs_on_threads.load(std::memory_order_relaxed)) return;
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

// ---- Writes on a thread of their own ----

// The bytes of an output made by platform_create_write go to the kernel
// from a small thread, so that copying them into the page cache overlaps
// the conversion of the next buffer. One write is under way at a time, for
// whichever output handed it over. Standard output, FIFOs and devices are
// written by the caller at once, as before: their ordering with messages
// and their broken pipes stay the main thread's.
struct BackgroundWriter {
  pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t changed = PTHREAD_COND_INITIALIZER;
  bool started = false;
  bool unavailable = false;  // no thread could be had: every write is the caller's
  bool busy = false;         // a write is handed over and not finished
  int descriptor = -1;
  const char* bytes = nullptr;
  size_t count = 0;
  int error = 0;  // of the write last finished: 0 or its errno
};
BackgroundWriter writer;

// Writes all of the bytes, retrying short writes; 0 or the errno. A write
// that finds the disk or the quota full is tried again once the replaced
// files still held for the closers are freed, as they would have been by
// their renames.
int write_everything(int fd, const char* next, size_t count) {
  while (count > 0) {
    ssize_t put = write(fd, next, count);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0 && (errno == ENOSPC || errno == EDQUOT) && close_every_deferred()) continue;
    // A write that takes nothing would be retried forever: count it failed.
    if (put == 0) return EIO;
    if (put < 0) return errno != 0 ? errno : EIO;
    next += put;
    count -= static_cast<size_t>(put);
  }
  return 0;
}

void* run_background_writer(void*) {
  pthread_mutex_lock(&writer.lock);
  for (;;) {
    while (!writer.busy) pthread_cond_wait(&writer.changed, &writer.lock);
    int fd = writer.descriptor;
    const char* bytes = writer.bytes;
    size_t count = writer.count;
    pthread_mutex_unlock(&writer.lock);
    int error = write_everything(fd, bytes, count);
    pthread_mutex_lock(&writer.lock);
    writer.error = error;
    writer.busy = false;
    pthread_cond_broadcast(&writer.changed);
  }
}

// True when the process may run on one processor only: a second thread
// would then only add its switches.
bool single_processor() {
#if defined(__linux__)
  cpu_set_t allowed;
  return sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) < 2;
#else
  return false;
#endif
}

// With the lock held.
bool background_writer_available() {
  if (writer.started || writer.unavailable) return writer.started;
  writer.started = !single_processor() && start_helper_thread(run_background_writer);
  writer.unavailable = !writer.started;
  return writer.started;
}

// Waits for the replacement's handed-over write, if any, and keeps its
// failure for platform_write_wait.
void settle_write(Replacement& replacement) {
  if (!replacement.write_pending) return;
  pthread_mutex_lock(&writer.lock);
  while (writer.busy) pthread_cond_wait(&writer.changed, &writer.lock);
  int error = writer.error;
  pthread_mutex_unlock(&writer.lock);
  replacement.write_pending = false;
  if (error != 0) {
    if (replacement.write_error == 0) replacement.write_error = error;
  } else {
#if HANSWAP_EARLY_WRITEBACK
    note_written(replacement, replacement.pending_count);
#endif
  }
}

// A child made by fork() has the parent's memory but none of its threads:
// it starts with no helper thread, no write or writeback under way, and
// locks made anew (a thread may have held one at the fork), and starts
// threads of its own when it writes. A write that the parent's thread had
// under way is the parent's.
void forget_helper_threads_in_child() {
  writer = BackgroundWriter{};
  closer = DeferredCloses{};
#if HANSWAP_EARLY_WRITEBACK
  writeback = WritebackStarter{};
#endif
  for (Replacement& replacement : replacements) replacement.write_pending = false;
  replacements_lock = PTHREAD_MUTEX_INITIALIZER;
  suffix_seeded = false;
}

}  // namespace

int platform_error() { return saved_error; }

bool platform_open_read(const char* path, PlatformFile* file, InputFacts* facts) {
  errno = ENOENT;
  if (!path) return failed();
  // O_NONBLOCK so that a FIFO without a peer cannot hang the open; it is
  // refused below, and on the regular files that are read the flag does
  // nothing, so it stays.
  int fd;
  do {
    fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return failed();
  // Directories open fine for reading on POSIX, and devices or FIFOs would
  // never end; only regular files are inputs. The one look also gives the
  // identity (rule: an input is never converted onto itself) and the size.
  struct stat st;
  bool looked_at = fstat(fd, &st) == 0;
  if (!looked_at || !S_ISREG(st.st_mode)) {
    int reason = !looked_at ? errno : S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    close(fd);
    errno = reason;
    return failed();
  }
  *facts = InputFacts{identity_of_stat(st), st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0};
  *file = fd;
  return true;
}

namespace {

FileStamp stamp_of_stat(const struct stat& st) {
  return {identity_of_stat(st), static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

FileStamp file_stamp_of(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 ? stamp_of_stat(st) : FileStamp{};
}

// What path_file_stamp saw of a path, kept on its thread for the output
// that create_write makes there next: a match's plan looks at its output's
// path right before the output is made, which then need not look again.
// Taken once; any other path looks afresh.
struct PathLook {
  bool kept = false;
  std::string path;
  int link_error = 0;  // of the lstat, or 0
  struct stat link_st;
  int error = 0;  // of the stat that follows a link, or 0
  struct stat st;
};
thread_local PathLook last_look;

// lstat, and stat behind a link; false (errno set) when lstat failed.
bool look_at_path(const char* path, struct stat* link_st, struct stat* st, int* error) {
  if (lstat(path, link_st) != 0) return false;
  *st = *link_st;
  *error = S_ISLNK(link_st->st_mode) && stat(path, st) != 0 ? errno : 0;
  return true;
}

}  // namespace

FileStamp path_file_stamp(const char* path) {
  PathLook& look = last_look;
  look.kept = false;
  bool looked = look_at_path(path, &look.link_st, &look.st, &look.error);
  look.link_error = looked ? 0 : errno;
  look.path = path;
  look.kept = true;
  if (!looked || look.error != 0) return {};
  return stamp_of_stat(look.st);
}

namespace {

// With through_temporary_only, an output that would be written in place is
// not made (errno EEXIST).
PlatformFile create_write(const char* path, bool through_temporary_only) {
  if (!path || !*path) {
    errno = ENOENT;
    return NO_PLATFORM_FILE;
  }
  // Rule: what is at the path decides how it is written (a free name, a
  // file to replace, a link, standard output); the plan's look is taken
  // where it was of this path.
  struct stat link_st, st;
  int follow_error = 0;
  bool looked;
  if (last_look.kept && last_look.path == path) {
    looked = last_look.link_error == 0;
    link_st = last_look.link_st;
    st = last_look.st;
    follow_error = last_look.error;
    errno = last_look.link_error;
  } else {
    looked = look_at_path(path, &link_st, &st, &follow_error);
  }
  last_look.kept = false;
  if (!looked) {
    if (errno != ENOENT) return NO_PLATFORM_FILE;
    OpenFolder folder = open_folder_of(path);
    if (folder.descriptor == -1) return NO_PLATFORM_FILE;
    PlatformFile fd = NO_PLATFORM_FILE;
    if (through_temporary_only) fd = create_unnamed_replacement(folder, path, nullptr);
    if (fd == NO_PLATFORM_FILE) fd = create_replacement(folder, path, nullptr);
    if (fd == NO_PLATFORM_FILE && through_temporary_only) errno = EEXIST;
    else if (fd == NO_PLATFORM_FILE) fd = create_in_place(folder);
    if (fd == NO_PLATFORM_FILE) close_after_failure(folder.descriptor);
    return fd;
  }
  if (follow_error != 0) {
    // A dangling link is not followed: whatever it names would be created,
    // by root anywhere.
    errno = follow_error;
    return NO_PLATFORM_FILE;
  }
  // Standard output itself, whatever names it (/dev/stdout, a link, the
  // file it was opened on), and FIFOs and devices are written in place.
  if (is_standard_output(st) || !S_ISREG(st.st_mode)) {
    if (!through_temporary_only) return open_without_blocking(path, O_WRONLY | O_TRUNC);
    errno = EEXIST;
    return NO_PLATFORM_FILE;
  }
  // A regular file, perhaps behind links. One that grants write access to
  // nobody counts as read-only, also for root; one that this user may not
  // write is never replaced, whatever its directory allows. Root may write
  // any other, and its owner may when its user bits say so (an ACL never
  // changes the owner's access); only for anyone else the system is asked.
  bool writable = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
  if (writable && own_user() != 0)
    writable = st.st_uid == own_user() ? (st.st_mode & S_IWUSR) != 0 : faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) == 0;
  if (!writable) {
    errno = EACCES;
    return NO_PLATFORM_FILE;
  }
  // A link's final target is replaced, beside it; the link stays a link.
  std::string target = S_ISLNK(link_st.st_mode) ? resolved_path(path) : std::string(path);
  if (target.empty()) return NO_PLATFORM_FILE;
  OpenFolder folder = open_folder_of(target);
  if (folder.descriptor == -1) return NO_PLATFORM_FILE;
  // Never emptied in place: without a temporary file the earlier file stays.
  PlatformFile fd = NO_PLATFORM_FILE;
  if (through_temporary_only) fd = create_unnamed_replacement(folder, target, &st);
  if (fd == NO_PLATFORM_FILE) fd = create_replacement(folder, target, &st);
  if (fd == NO_PLATFORM_FILE) close_after_failure(folder.descriptor);
  return fd;
}

}  // namespace

bool platform_create_write(const char* path, PlatformFile* file) {
  errno = 0;
  PlatformFile fd = create_write(path, false);
  if (fd == NO_PLATFORM_FILE) return failed();
  *file = fd;
  return true;
}

bool platform_create_through_temporary(const char* path, PlatformFile* file) {
  errno = 0;
  PlatformFile fd = create_write(path, true);
  if (fd == NO_PLATFORM_FILE) return failed();
  *file = fd;
  return true;
}

namespace {

// Closes an output's descriptor once no write is under way on it; false
// when that close or the output's last write failed. Its slot, if any, is
// let go of the descriptor first. With `stamp`, the file's stamp once its
// last write is done (a rename changes none of it).
bool close_output(PlatformFile file, Replacement* replacement, FileStamp* stamp) {
  bool written = platform_write_wait(file);
#if HANSWAP_EARLY_WRITEBACK
  finish_writeback(descriptor_of(file));
#endif
  // Rule: the stamp of an output of this run, looked at once.
  if (stamp) *stamp = written ? file_stamp_of(descriptor_of(file)) : FileStamp{};
  if (replacement) set_descriptor(*replacement, -1);
  return platform_close(file) && written;
}

// The file that a replacement is to replace, held open (O_PATH) so that
// the rename leaves freeing it to the last close, which a closer thread
// makes (defer_close). Only where the platform has O_PATH; a file that
// cannot be held is freed by the rename, as without.
void hold_replaced_file(Replacement& replacement) {
#if defined(O_PATH)
  if (replacement.replaces_a_file && replacement.replaced_file < 0)
    replacement.replaced_file =
        openat(replacement.folder, replacement.final_name.c_str(), O_PATH | O_CLOEXEC | O_NOFOLLOW);
#else
  (void)replacement;
#endif
}

// A temporary goes onto its final name; an output made in place is there
// already. Either is removed when dropped or failed. The slot is freed.
bool finish_replacement(Replacement& replacement, bool keep, bool ok) {
  // Rule: temporaries are removed on every ending signal. A temporary's
  // name is withdrawn only after the rename or the removal, so that a
  // signal in between finds nothing there, needing no mask; an output made
  // under its final name is held against the signals, as a file of that
  // name that is not ours may come there once it is removed.
  bool held = replacement.created_in_place;
  if (held) hold_ending_signals();
  else begin_temporary_change();
  int folder = replacement.folder;
  // Not a rule but speed: the file it replaces is held open, so that
  // freeing it (which may wait for the disk) falls to a closer thread.
  if (!replacement.created_in_place && keep && ok) hold_replaced_file(replacement);
  // Rule: the temporary made beside the output is renamed over it.
  if (!replacement.created_in_place && keep && ok)
    ok = renameat(folder, replacement.removable_name.c_str(), folder, replacement.final_name.c_str()) == 0 ||
         failed();
  if ((!keep || !ok) && !replacement.removable_name.empty())
    unlinkat(folder, replacement.removable_name.c_str(), 0);
  withdraw_temporary_file(replacement.cleanup_slot);
  if (held) release_ending_signals();
  else end_temporary_change();
  // The output's folder, open for the names made and changed in it.
  close_folder(folder);
  if (replacement.replaced_file >= 0) {
    if (keep && ok)
      defer_close(replacement.replaced_file, replacement.replaced_bytes);
    else
      close(replacement.replaced_file);
  }
  release_replacement(replacement);
  return ok;
}

}  // namespace

bool platform_finish_write(PlatformFile file, bool keep, FileStamp* written) {
  // No write may still be under way when the descriptor is closed, and an
  // output whose last write failed is not put in place.
  Replacement* replacement = replacement_of(descriptor_of(file));
  bool ok = close_output(file, replacement, keep ? written : nullptr);
  return replacement ? finish_replacement(*replacement, keep, ok) : ok;
}

bool platform_close_pending(PlatformFile file, PendingOutput* pending, FileStamp* written) {
  Replacement* replacement = replacement_of(descriptor_of(file));
#if HANSWAP_EARLY_WRITEBACK
  // The writeback that a rename over the replaced file would start (and
  // wait for) starts here, on the thread that wrote the file, so that the
  // rename later finds little left to do. Only a hint: a failure is none.
  if (replacement && replacement->replaces_a_file)
    (void)sync_file_range(descriptor_of(file), 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
  bool named = !replacement || !replacement->unnamed || name_replacement(*replacement);
  bool ok = close_output(file, replacement, written) && named;
  if (!replacement) return false;
  if (!ok || replacement->created_in_place) return finish_replacement(*replacement, false, false);
  hold_replaced_file(*replacement);
  pending->handle = replacement - replacements;
  return true;
}

void platform_close_deferred() { close_every_deferred(); }

bool platform_finish_pending(PendingOutput pending, bool keep) {
  if (pending.handle < 0 || pending.handle >= REPLACEMENT_SLOTS) return false;
  return finish_replacement(replacements[pending.handle], keep, true);
}

void platform_set_outputs_on_threads(bool on) { outputs_on_threads.store(on); }

bool platform_read(PlatformFile file, void* buffer, size_t size, size_t* got) {
  // One read per fill: a small file takes one (text_file.cpp ends it at
  // its size).
  ssize_t read_now;
  do {
    read_now = read(descriptor_of(file), buffer, size);
  } while (read_now < 0 && errno == EINTR);
  if (read_now < 0) return failed();
  *got = static_cast<size_t>(read_now);
  return true;
}

bool platform_write_all(PlatformFile file, const void* bytes, size_t count) {
  int error = write_everything(descriptor_of(file), static_cast<const char*>(bytes), count);
  if (error != 0) {
    errno = error;
    return failed();
  }
#if HANSWAP_EARLY_WRITEBACK
  if (Replacement* replacement = replacement_of(descriptor_of(file))) note_written(*replacement, count);
#endif
  return true;
}

bool platform_write_start(PlatformFile file, const void* bytes, size_t count) {
  if (outputs_on_threads.load(std::memory_order_relaxed)) return platform_write_all(file, bytes, count);
  Replacement* replacement = replacement_of(descriptor_of(file));
  if (!replacement || count == 0) return platform_write_all(file, bytes, count);
  // Whatever write is under way, for this output or another, ends first.
  for (Replacement& other : replacements) settle_write(other);
  if (replacement->write_error != 0) return platform_write_wait(file);
  pthread_mutex_lock(&writer.lock);
  bool handed = background_writer_available();
  if (handed) {
    writer.descriptor = replacement->descriptor;
    writer.bytes = static_cast<const char*>(bytes);
    writer.count = count;
    writer.error = 0;
    writer.busy = true;
    pthread_cond_broadcast(&writer.changed);
  }
  pthread_mutex_unlock(&writer.lock);
  if (!handed) return platform_write_all(file, bytes, count);
  replacement->write_pending = true;
  replacement->pending_count = count;
  return true;
}

bool platform_write_wait(PlatformFile file) {
  Replacement* replacement = replacement_of(descriptor_of(file));
  if (!replacement) return true;
  settle_write(*replacement);
  if (replacement->write_error == 0) return true;
  errno = replacement->write_error;
  replacement->write_error = 0;
  return failed();
}

bool platform_rewind(PlatformFile file) { return lseek(descriptor_of(file), 0, SEEK_SET) == 0 || failed(); }

// Not retried on EINTR: Linux has released the descriptor by then. An
// output's close is also where its last write fails on some file systems.
bool platform_close(PlatformFile file) { return close(descriptor_of(file)) == 0 || failed(); }

FileIdentity platform_file_identity(PlatformFile file) {
  struct stat st;
  if (fstat(descriptor_of(file), &st) != 0) return {};
  return identity_of_stat(st);
}

bool platform_is_standard_output(PlatformFile file) {
  // An output made through a temporary file, or created under a free name,
  // is a new file: never standard output's.
  if (replacement_of(descriptor_of(file))) return false;
  struct stat st;
  return fstat(descriptor_of(file), &st) == 0 && is_standard_output(st);
}

FileIdentity platform_path_identity(const char* path) {
  struct stat st;
  if (!path || stat(path, &st) != 0) return {};
  return identity_of_stat(st);
}

namespace {

// A duplicate above the standard descriptors, closed on exec.
bool duplicate_standard(int descriptor, PlatformFile* file) {
  int fd = fcntl(descriptor, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (fd < 0) return failed();
  *file = fd;
  return true;
}

}  // namespace

bool platform_standard_input(PlatformFile* file) { return duplicate_standard(STDIN_FILENO, file); }

bool platform_standard_output(PlatformFile* file) { return duplicate_standard(STDOUT_FILENO, file); }

bool platform_error_is_broken_pipe(int error) { return error == EPIPE; }
