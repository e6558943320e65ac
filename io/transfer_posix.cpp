// Transfers beside the caller on POSIX: one thread per helper, which waits
// for a job, runs it and reports its result. Both sides spin for a short
// while before they sleep: a conversion hands over a buffer every few
// hundred microseconds, and waking a sleeping thread costs the waker a
// system call (on a virtual machine, an exit to the host) each time.
#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "io/platform.h"

struct PlatformTransfer {
  std::mutex mutex;
  std::condition_variable changed;
  // The job to run, nullptr once it has run; set under the mutex.
  std::atomic<long (*)(void*)> job{nullptr};
  void* context = nullptr;
  std::atomic<bool> stopping{false};
  long result = 0;
  std::chrono::microseconds spin_time{};
  std::thread thread;
};

namespace {

// How long a side spins for the other before it sleeps, when the caller
// and both helpers of a conversion can each have a processor of their own.
// With fewer, a spinning side would only take time from the others.
constexpr auto SPIN_TIME = std::chrono::microseconds(30);
constexpr int PROCESSORS_TO_SPIN = 3;

std::chrono::microseconds spin_time_here() {
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return {};
  return CPU_COUNT(&allowed) >= PROCESSORS_TO_SPIN ? SPIN_TIME : std::chrono::microseconds{};
}

// Spins until done() or the transfer's spin time has passed; the caller
// then sleeps on the condition, under the mutex, if it must. Each turn
// yields the processor, in case the other side waits for it.
template <typename Done>
void spin_until(const PlatformTransfer* transfer, Done done) {
  if (transfer->spin_time.count() == 0) return;
  auto until = std::chrono::steady_clock::now() + transfer->spin_time;
  while (!done() && std::chrono::steady_clock::now() < until) sched_yield();
}

bool has_job(const PlatformTransfer* transfer) { return transfer->job.load(std::memory_order_acquire) != nullptr; }

void run_jobs(PlatformTransfer* transfer) {
  std::unique_lock<std::mutex> lock(transfer->mutex);
  for (;;) {
    if (!has_job(transfer) && !transfer->stopping) {
      lock.unlock();
      spin_until(transfer, [transfer] { return has_job(transfer) || transfer->stopping; });
      lock.lock();
    }
    transfer->changed.wait(lock, [transfer] { return has_job(transfer) || transfer->stopping; });
    if (!has_job(transfer)) return;  // stopping, nothing left to run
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
  transfer->spin_time = spin_time_here();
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
  spin_until(transfer, [transfer] { return !has_job(transfer); });
  std::unique_lock<std::mutex> lock(transfer->mutex);
  transfer->changed.wait(lock, [transfer] { return !has_job(transfer); });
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
