// The ending signals' cleanup on POSIX: one handler for every signal that
// ends the program by default and that a program can catch, installed
// once. Everything it reads is written with the signals held: on the main
// thread, where the handler then cannot run, and on worker threads (which
// block every signal), whose changes the handler waits out before it looks.
// It calls only functions that are safe in a handler (tcsetattr, getpid,
// unlinkat, nanosleep, write, sigaction, raise). A temporary file's name is
// also registered without the signals held (begin_temporary_change).
#include "io/signal_cleanup.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>

#include <fcntl.h>
#include <pthread.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Those whose default action ends the process, real-time ones aside. Left
// out: SIGPIPE and SIGXFSZ, which the program ignores so that a write to a
// closed pipe or past the file size limit fails and is reported; SIGKILL
// and SIGSTOP, which no handler can catch. SIGIO, SIGPWR and SIGSTKFLT end
// a process on Linux only (elsewhere SIGIO is ignored by default).
constexpr int ENDING_SIGNALS[] = {
    SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE,  SIGUSR1,
    SIGSEGV, SIGUSR2, SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS,
#if defined(__linux__)
    SIGIO,   SIGPWR,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
};

// One for each output open or waiting to be put in place (see
// io/file_posix.cpp). A slot is taken while its name is set.
constexpr int TEMPORARY_SLOTS = 64;
// A slot is claimed by `taken`, filled, and then shown to the handler by
// its name; withdrawn in the reverse order.
struct TemporarySlot {
  std::atomic<bool> taken{false};
  std::atomic<const char*> name{nullptr};
  std::atomic<int> folder{-1};
  std::atomic<pid_t> owner{0};
};
TemporarySlot temporaries[TEMPORARY_SLOTS];

volatile sig_atomic_t terminal_changed = 0;
int changed_terminal = -1;
struct termios terminal_mode_to_restore;

void (*volatile flush_standard_output)() = nullptr;

sigset_t ending_signal_set;
thread_local sigset_t mask_before_hold;
thread_local int hold_depth = 0;
thread_local int change_depth = 0;  // of begin_temporary_change

// The threads now between a hold and its release, and whether the handler
// has begun: from then on a thread that comes to a hold waits there for
// the end, so that the handler sees every temporary file made before it.
std::atomic<int> holding_threads{0};
std::atomic<bool> cleanup_begun{false};

// This process's id, for the slots' owner: asked once, and again in a
// forked child.
std::atomic<pid_t> own_process{0};

void forget_own_process() { own_process.store(0); }

pid_t own_process_id() {
  static const bool fork_handled = pthread_atfork(nullptr, nullptr, forget_own_process) == 0;
  (void)fork_handled;
  pid_t pid = own_process.load(std::memory_order_relaxed);
  if (pid == 0) {
    pid = getpid();
    own_process.store(pid, std::memory_order_relaxed);
  }
  return pid;
}

// Waits, a little at a time and at most about two seconds, for the other
// threads to leave their holds: a file they are making is then registered.
// A hold of this thread that the handler came into halfway may count as
// another's: the wait then runs its full length, and still sees every file.
void wait_for_other_holds() {
  int own = (hold_depth > 0 ? 1 : 0) + (change_depth > 0 ? 1 : 0);
  struct timespec step = {0, 1000 * 1000};
  for (int waited = 0; holding_threads.load() > own && waited < 2000; ++waited) nanosleep(&step, nullptr);
}

void clean_up_and_end(int signal_number) {
  int saved_errno = errno;
  cleanup_begun.store(true);
  wait_for_other_holds();
  if (terminal_changed) tcsetattr(changed_terminal, TCSANOW, &terminal_mode_to_restore);
  pid_t self = getpid();
  for (TemporarySlot& slot : temporaries) {
    const char* name = slot.name.load();
    if (name && slot.owner.load() == self) unlinkat(slot.folder.load(), name, 0);
  }
  if (void (*flush)() = flush_standard_output) flush();
  // The default action ends the program by this signal; it is blocked while
  // the handler runs and delivered as the handler returns.
  struct sigaction default_action = {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(signal_number, &default_action, nullptr);
  raise(signal_number);
  errno = saved_errno;
}

// A stack overflow's SIGSEGV cannot be handled on the stack that
// overflowed: the main thread gets a stack of its own for the handler,
// unless it has one already. Untouched until a signal comes.
alignas(64) char alternate_stack[64 * 1024];

void set_up_alternate_stack() {
  stack_t current;
  if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;
  stack_t own = {};
  own.ss_sp = alternate_stack;
  own.ss_size = sizeof alternate_stack;
  sigaltstack(&own, nullptr);
}

// Calls each(signal) for every signal that the cleanup handles.
template <typename Each>
void for_each_ending_signal(Each each) {
  for (int signal_number : ENDING_SIGNALS) each(signal_number);
#ifdef SIGRTMIN
  // Those that the C library keeps for its own use lie below SIGRTMIN.
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) each(signal_number);
#endif
}

}  // namespace

void install_signal_cleanup() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  sigemptyset(&ending_signal_set);
  for_each_ending_signal([](int signal_number) { sigaddset(&ending_signal_set, signal_number); });
  set_up_alternate_stack();

  struct sigaction action = {};
  action.sa_handler = clean_up_and_end;
  action.sa_mask = ending_signal_set;  // one cleanup at a time
  action.sa_flags = SA_ONSTACK;
  // Each handler is set in one call that also gives the action before it;
  // a signal that the program was started with ignored gets that back. The
  // signals are blocked meanwhile, so that an ignored one that comes then
  // never reaches the handler: putting SIG_IGN back drops it.
  sigset_t mask_before;
  pthread_sigmask(SIG_BLOCK, &ending_signal_set, &mask_before);
  for_each_ending_signal([&action](int signal_number) {
    struct sigaction before;
    if (sigaction(signal_number, &action, &before) != 0) return;
    if (before.sa_handler == SIG_IGN) sigaction(signal_number, &before, nullptr);
  });
  pthread_sigmask(SIG_SETMASK, &mask_before, nullptr);
  // A write past `ulimit -f` then fails with EFBIG, which the program
  // reports, instead of ending it with its temporary file left behind.
  signal(SIGXFSZ, SIG_IGN);
}

void hold_ending_signals() {
  if (hold_depth++ != 0) return;
  pthread_sigmask(SIG_BLOCK, &ending_signal_set, &mask_before_hold);
  holding_threads.fetch_add(1);
  if (cleanup_begun.load()) {
    // The handler runs on another thread and the program is ending.
    holding_threads.fetch_sub(1);
    for (;;) pause();
  }
}

void release_ending_signals() {
  if (hold_depth > 0 && --hold_depth == 0) {
    holding_threads.fetch_sub(1);
    pthread_sigmask(SIG_SETMASK, &mask_before_hold, nullptr);
  }
}

void begin_temporary_change() {
  // Counted before it is noted as this thread's: see wait_for_other_holds.
  if (change_depth == 0) {
    holding_threads.fetch_add(1);
    if (cleanup_begun.load()) {
      holding_threads.fetch_sub(1);
      for (;;) pause();
    }
  }
  ++change_depth;
}

void end_temporary_change() {
  if (change_depth > 0 && --change_depth == 0) holding_threads.fetch_sub(1);
}

int register_temporary_file(int folder, const char* name) {
  pid_t owner = own_process_id();
  for (TemporarySlot& slot : temporaries) {
    // Two threads never take one slot; the handler sees it only once its
    // name is set, and then with its folder and owner.
    bool free_slot = false;
    if (!slot.taken.compare_exchange_strong(free_slot, true)) continue;
    slot.folder.store(folder);
    slot.owner.store(owner);
    slot.name.store(name);
    return static_cast<int>(&slot - temporaries);
  }
  return -1;
}

void withdraw_temporary_file(int slot) {
  if (slot < 0 || slot >= TEMPORARY_SLOTS) return;
  temporaries[slot].name.store(nullptr);
  temporaries[slot].taken.store(false);
}

void end_by_broken_pipe() {
  signal(SIGPIPE, SIG_DFL);
  sigset_t broken_pipe;
  sigemptyset(&broken_pipe);
  sigaddset(&broken_pipe, SIGPIPE);
  pthread_sigmask(SIG_UNBLOCK, &broken_pipe, nullptr);
  raise(SIGPIPE);
}

void set_signal_flush(void (*flush)()) { flush_standard_output = flush; }

void note_terminal_changed(int terminal, const struct termios& saved) {
  changed_terminal = terminal;
  terminal_mode_to_restore = saved;
  terminal_changed = 1;
}

void note_terminal_restored() { terminal_changed = 0; }
