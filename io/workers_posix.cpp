// The worker pool on POSIX: pthreads, one lock and two conditions.
#include "io/workers.h"

#include <csignal>
#include <deque>
#include <new>
#include <vector>

#include <pthread.h>
#include <sched.h>

#include "io/platform.h"

// The lock guards queue, done and stopping. The fields work and context are set before the first
// thread starts and stay unchanged, so workers read them without it.
struct WorkerPool {
  pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t job_waiting = PTHREAD_COND_INITIALIZER;
  pthread_cond_t job_done = PTHREAD_COND_INITIALIZER;
  void (*work)(void*, size_t) = nullptr;
  void* context = nullptr;
  std::deque<size_t> queue;
  std::vector<char> done;  // by place: its job has run (or none was handed)
  bool stopping = false;
  std::vector<pthread_t> threads;
};

namespace {

void* run_worker(void* argument) {
  WorkerPool& pool = *static_cast<WorkerPool*>(argument);
  pthread_mutex_lock(&pool.lock);
  for (;;) {
    while (pool.queue.empty() && !pool.stopping) pthread_cond_wait(&pool.job_waiting, &pool.lock);
    // Tested before the queue, so a stopping worker takes no further job.
    if (pool.stopping) break;
    size_t place = pool.queue.front();
    pool.queue.pop_front();
    // The job runs unlocked, so other workers can take jobs and the caller can hand more
    // meanwhile.
    pthread_mutex_unlock(&pool.lock);
    pool.work(pool.context, place);
    pthread_mutex_lock(&pool.lock);
    pool.done[place] = 1;
    // Callers waiting for different places share this condition; waking just one could pick a
    // caller whose place is still unfinished.
    pthread_cond_broadcast(&pool.job_done);
  }
  pthread_mutex_unlock(&pool.lock);
  return nullptr;
}

// Ends the threads started so far; the jobs still queued are dropped.
void end_threads(WorkerPool* pool) {
  pthread_mutex_lock(&pool->lock);
  pool->stopping = true;
  pool->queue.clear();
  pthread_cond_broadcast(&pool->job_waiting);
  pthread_mutex_unlock(&pool->lock);
  // Joined with the lock released, because each worker must take it again to finish its job and
  // leave.
  for (pthread_t thread : pool->threads) pthread_join(thread, nullptr);
  pool->threads.clear();
}

}  // namespace

int usable_processors() {
#if defined(__linux__)
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    int count = CPU_COUNT(&allowed);
    return count > 0 ? count : 1;
  }
#endif
  // Reached when the affinity call fails, or on systems other than Linux.
  return 1;
}

WorkerPool* start_workers(int count, size_t slots, void (*work)(void* context, size_t place), void* context) {
  WorkerPool* pool = new (std::nothrow) WorkerPool;
  if (!pool) return nullptr;
  pool->work = work;
  pool->context = context;
  pool->done.assign(slots, 1);
  platform_set_outputs_on_threads(true);
  sigset_t all, before;
  sigfillset(&all);
  // New threads inherit the creator's signal mask, so blocking comes before the loop and the
  // caller's own mask returns after it.
  pthread_sigmask(SIG_BLOCK, &all, &before);
  bool started = true;
  for (int i = 0; i < count && started; ++i) {
    pthread_t thread;
    started = pthread_create(&thread, nullptr, run_worker, pool) == 0;
    // Holds just the threads that exist: if the third of four fails, stop_workers joins two.
    if (started) pool->threads.push_back(thread);
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (!started) {
    stop_workers(pool);
    return nullptr;
  }
  return pool;
}

void hand_job(WorkerPool* pool, size_t place) {
  pthread_mutex_lock(&pool->lock);
  // Cleared under the same lock as the push, so a wait right after this call cannot see the
  // previous job's 1.
  pool->done[place] = 0;
  pool->queue.push_back(place);
  pthread_cond_signal(&pool->job_waiting);
  pthread_mutex_unlock(&pool->lock);
}

void wait_for_job(WorkerPool* pool, size_t place) {
  pthread_mutex_lock(&pool->lock);
  while (!pool->done[place]) pthread_cond_wait(&pool->job_done, &pool->lock);
  pthread_mutex_unlock(&pool->lock);
}

void stop_workers(WorkerPool* pool) {
  if (!pool) return;
  end_threads(pool);
  // Follows the joins, when no worker is still running a job.
  platform_close_deferred();
  platform_set_outputs_on_threads(false);
  delete pool;
}
