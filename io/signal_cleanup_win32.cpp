// The ending events' cleanup on Windows: Ctrl+C, Ctrl+Break and closing the
// console run the handler on a thread of its own, which removes the
// registered temporary files (opened with FILE_SHARE_DELETE, so they go as
// the process ends); the default handling then ends the program. Standard
// output's buffer is not written from there: the main thread may be
// filling it at that moment. The console's input mode is set only around a key
// read, during which Ctrl+C arrives as a key, not as an event.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <atomic>

#include "io/signal_cleanup.h"

namespace {

constexpr int TEMPORARY_SLOTS = 4;
std::atomic<const char*> temporary_paths[TEMPORARY_SLOTS];

BOOL WINAPI clean_up(DWORD) {
  for (auto& slot : temporary_paths)
    if (const char* path = slot.load()) DeleteFileA(path);
  return FALSE;
}

}  // namespace

void install_signal_cleanup() {
  static bool installed = false;
  if (installed) return;
  installed = SetConsoleCtrlHandler(clean_up, TRUE) != 0;
}

// The handler runs on its own thread and reads only atomic slots: there is
// nothing to hold back.
void hold_ending_signals() {}
void release_ending_signals() {}
void begin_temporary_change() {}
void end_temporary_change() {}

int register_temporary_file(const char* path) {
  for (int slot = 0; slot < TEMPORARY_SLOTS; ++slot) {
    const char* free_slot = nullptr;
    if (temporary_paths[slot].compare_exchange_strong(free_slot, path)) return slot;
  }
  return -1;
}

void withdraw_temporary_file(int slot) {
  if (slot >= 0 && slot < TEMPORARY_SLOTS) temporary_paths[slot].store(nullptr);
}

void end_by_broken_pipe() {}

void set_signal_flush(void (*)()) {}
