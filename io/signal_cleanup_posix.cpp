// The ending signals' cleanup on POSIX: one handler for SIGINT, SIGTERM,
// SIGHUP and SIGQUIT, installed once. Everything it reads is plain data
// written by the main thread with the signals held, and it calls only
// functions that are safe in a handler (tcsetattr, unlink, write, sigaction,
// raise).
#include "io/signal_cleanup.h"

#include <atomic>
#include <cerrno>
#include <csignal>

#include <termios.h>
#include <unistd.h>

namespace {

constexpr int ENDING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The program has at most one output open at a time; a few slots spare.
constexpr int TEMPORARY_SLOTS = 4;
std::atomic<const char*> temporary_paths[TEMPORARY_SLOTS];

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
  for (auto& slot : temporary_paths)
    if (const char* path = slot.load()) unlink(path);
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

}  // namespace

void install_signal_cleanup() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  sigemptyset(&ending_signal_set);
  for (int signal_number : ENDING_SIGNALS) sigaddset(&ending_signal_set, signal_number);

  struct sigaction action = {};
  action.sa_handler = clean_up_and_end;
  action.sa_mask = ending_signal_set;  // one cleanup at a time
  for (int signal_number : ENDING_SIGNALS) {
    struct sigaction before;
    if (sigaction(signal_number, nullptr, &before) != 0) continue;
    if (before.sa_handler == SIG_IGN) continue;
    sigaction(signal_number, &action, nullptr);
  }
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

int register_temporary_file(const char* path) {
  for (int slot = 0; slot < TEMPORARY_SLOTS; ++slot) {
    if (temporary_paths[slot].load() != nullptr) continue;
    temporary_paths[slot].store(path);
    return slot;
  }
  return -1;
}

void withdraw_temporary_file(int slot) {
  if (slot >= 0 && slot < TEMPORARY_SLOTS) temporary_paths[slot].store(nullptr);
}

void set_signal_flush(void (*flush)()) { flush_standard_output = flush; }

void note_terminal_changed(int terminal, const struct termios& saved) {
  changed_terminal = terminal;
  terminal_mode_to_restore = saved;
  terminal_changed = 1;
}

void note_terminal_restored() { terminal_changed = 0; }
