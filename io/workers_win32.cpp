// The worker pool on Windows: none yet, so every run converts one match at
// a time there. The processor count is the process's affinity mask's.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "io/workers.h"

int usable_processors() {
  DWORD_PTR process_mask = 0;
  DWORD_PTR system_mask = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask)) return 1;
  int count = 0;
  for (; process_mask != 0; process_mask &= process_mask - 1) ++count;
  return count > 0 ? count : 1;
}

WorkerPool* start_workers(int, size_t, void (*)(void*, size_t), void*) { return nullptr; }

void hand_job(WorkerPool*, size_t) {}

void wait_for_job(WorkerPool*, size_t) {}

void stop_workers(WorkerPool*) {}
