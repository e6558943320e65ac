// A pool of worker threads for jobs that the caller numbers itself, as
// places 0 to slots - 1 of its own table: a job is handed to the pool by its
// place, run by the first free thread, and waited for by its place. The
// caller hands a place again only after it has waited for it. Every signal
// is blocked in the threads, so that the handlers run on the main thread.
#pragma once

#include <cstddef>

struct WorkerPool;

// How many processors the process may run on (its affinity mask), at least 1.
int usable_processors();

// Starts count threads that run work(context, place) for each job handed
// to the pool, in the order handed. While they run, every output goes to
// its file on the thread that writes it (platform_set_outputs_on_threads).
// nullptr when the threads cannot be had (none is left running then).
WorkerPool* start_workers(int count, size_t slots, void (*work)(void* context, size_t place), void* context);

// Queues the job at the place.
void hand_job(WorkerPool* pool, size_t place);

// Waits until the job at the place has run.
void wait_for_job(WorkerPool* pool, size_t place);

// Drops the jobs not yet started, waits for those under way, ends the
// threads and frees the pool.
void stop_workers(WorkerPool* pool);
