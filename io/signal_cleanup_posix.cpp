// The ending signals' cleanup on POSIX: one handler for every signal that
// ends the program by default and that a program can catch, installed
// once. Everything it reads is plain data written by the main thread with
// the signals held, and it calls only functions that are safe in a handler
// (tcsetattr, getpid, unlinkat, write, sigaction, raise).
#include "io/signal_cleanup.h"

#include <atomic>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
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

// The program has at most one output open at a time; a few slots spare.
// A slot is taken while its name is set.
constexpr int TEMPORARY_SLOTS = 4;
struct TemporarySlot {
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
sigset_t mask_before_hold;
int hold_depth = 0;

void clean_up_and_end(int signal_number) {
  int saved_errno = errno;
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
  for_each_ending_signal([&action](int signal_number) {
    struct sigaction before;
    if (sigaction(signal_number, nullptr, &before) != 0) return;
    if (before.sa_handler == SIG_IGN) return;
    sigaction(signal_number, &action, nullptr);
  });
  // A write past `ulimit -f` then fails with EFBIG, which the program
  // reports, instead of ending it with its temporary file left behind.
  signal(SIGXFSZ, SIG_IGN);
}

void hold_ending_signals() {
  if (hold_depth++ == 0) pthread_sigmask(SIG_BLOCK, &ending_signal_set, &mask_before_hold);
}

void release_ending_signals() {
  if (hold_depth > 0 && --hold_depth == 0) pthread_sigmask(SIG_SETMASK, &mask_before_hold, nullptr);
}

int register_temporary_file(int folder, const char* name) {
  for (TemporarySlot& slot : temporaries) {
    if (slot.name.load() != nullptr) continue;
    slot.folder.store(folder);
    slot.owner.store(getpid());
    slot.name.store(name);
    return static_cast<int>(&slot - temporaries);
  }
  return -1;
}

void withdraw_temporary_file(int slot) {
  if (slot >= 0 && slot < TEMPORARY_SLOTS) temporaries[slot].name.store(nullptr);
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
