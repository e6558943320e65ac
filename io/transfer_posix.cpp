// Transfers beside the caller on POSIX: one thread per helper, which sleeps
// on a condition variable until it is given a job, runs it and reports its
// result. Neither side spins: on a busy machine a spinning side only takes
// processor time from the side it waits for.
#include <pthread.h>
#include <signal.h>

#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "io/platform.h"

struct PlatformTransfer {
  std::mutex mutex;
  std::condition_variable changed;
  // The job to run, nullptr once it has run; guarded by the mutex.
  long (*job)(void*) = nullptr;
  void* context = nullptr;
  bool stopping = false;
  long result = 0;
  std::thread thread;
};

namespace {

void run_jobs(PlatformTransfer* transfer) {
  std::unique_lock<std::mutex> lock(transfer->mutex);
  for (;;) {
    transfer->changed.wait(lock, [transfer] { return transfer->job != nullptr || transfer->stopping; });
    if (transfer->job == nullptr) return;  // stopping, nothing left to run
    long (*run)(void*) = transfer->job;
    void* context = transfer->context;
    lock.unlock();
    long result = run(context);
    lock.lock();
    transfer->result = result;
    transfer->job = nullptr;
    transfer->changed.notify_all();
  }
}

}  // namespace

PlatformTransfer* platform_start_transfer() {
  auto* transfer = new (std::nothrow) PlatformTransfer;
  if (!transfer) return nullptr;
  // The helper takes no signals: they stay with the thread that handles
  // them (the terminal is restored there).
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  bool started = true;
  try {
    transfer->thread = std::thread(run_jobs, transfer);
  } catch (const std::system_error&) {
    started = false;
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (!started) {
    delete transfer;
    return nullptr;
  }
  return transfer;
}

void platform_begin_transfer(PlatformTransfer* transfer, long (*run)(void* context), void* context) {
  std::lock_guard<std::mutex> lock(transfer->mutex);
  transfer->context = context;
  transfer->job = run;
  transfer->changed.notify_all();
}

long platform_end_transfer(PlatformTransfer* transfer) {
  std::unique_lock<std::mutex> lock(transfer->mutex);
  transfer->changed.wait(lock, [transfer] { return transfer->job == nullptr; });
  return transfer->result;
}

void platform_stop_transfer(PlatformTransfer* transfer) {
  if (!transfer) return;
  {
    std::lock_guard<std::mutex> lock(transfer->mutex);
    transfer->stopping = true;
    transfer->changed.notify_all();
  }
  transfer->thread.join();
  delete transfer;
}
