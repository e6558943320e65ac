// The worker pool: every job handed is run once, off the main thread and
// with the signals blocked; stopping drops the jobs not yet started; the
// processor count follows the affinity mask.
#include "io/workers.h"

#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

struct Jobs {
  std::vector<std::atomic<int>> runs = std::vector<std::atomic<int>>(64);
  std::atomic<int> off_main{0};
  std::atomic<int> signals_blocked{0};
  std::thread::id main = std::this_thread::get_id();
  int sleep_ms = 0;
};

void count_job(void* context, size_t place) {
  Jobs& jobs = *static_cast<Jobs*>(context);
  if (jobs.sleep_ms) std::this_thread::sleep_for(std::chrono::milliseconds(jobs.sleep_ms));
  ++jobs.runs[place];
  if (std::this_thread::get_id() != jobs.main) ++jobs.off_main;
  sigset_t mask;
  pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  if (sigismember(&mask, SIGINT) && sigismember(&mask, SIGTERM)) ++jobs.signals_blocked;
}

// Each place handed three times over, waited for in turn.
TEST(WorkerPool, RunsEachJobHandedOnce) {
  Jobs jobs;
  WorkerPool* pool = start_workers(4, jobs.runs.size(), count_job, &jobs);
  ASSERT_NE(pool, nullptr);
  for (int round = 1; round <= 3; ++round) {
    for (size_t place = 0; place < jobs.runs.size(); ++place) hand_job(pool, place);
    for (size_t place = 0; place < jobs.runs.size(); ++place) {
      wait_for_job(pool, place);
      EXPECT_EQ(jobs.runs[place].load(), round) << place;
    }
  }
  stop_workers(pool);
  EXPECT_EQ(jobs.off_main.load(), 3 * 64);
  EXPECT_EQ(jobs.signals_blocked.load(), 3 * 64);
}

// With one thread busy on the first job, the others are still queued when
// the pool stops: they never run, and the first one ends first.
TEST(WorkerPool, StopDropsJobsNotStarted) {
  Jobs jobs;
  jobs.sleep_ms = 50;
  WorkerPool* pool = start_workers(1, jobs.runs.size(), count_job, &jobs);
  ASSERT_NE(pool, nullptr);
  for (size_t place = 0; place < 10; ++place) hand_job(pool, place);
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  stop_workers(pool);
  int ran = 0;
  for (const std::atomic<int>& runs : jobs.runs) ran += runs.load();
  EXPECT_GE(ran, 1);
  EXPECT_LT(ran, 10);
}

// A process that may run on one processor counts one.
TEST(WorkerPool, OneProcessorByAffinity) {
  EXPECT_GE(usable_processors(), 1);
  pid_t child = fork();
  if (child == 0) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    if (sched_setaffinity(0, sizeof one, &one) != 0) _exit(2);
    _exit(usable_processors() == 1 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
