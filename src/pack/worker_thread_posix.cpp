/*
 * Provides the POSIX side of the packer's threads: heap-held pthread handles for WorkerThread, the
 * processor count from the affinity mask, a short sleep for Pause, and a Doorbell built from a
 * mutex and a monotonic condition variable. A new thread gets its body and context through a heap
 * ThreadStart, which the thread itself frees. Pause and Wait check for a worker out of memory
 * first, and Join checks between its timed steps.
 */
#include <errno.h>
#include <pthread.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include "pack/worker_thread.h"

namespace {

struct ThreadStart {
  WorkerThread::Body body;
  void* context;
};

void* Run(void* start) {
  // Copied before the delete, because Start hands ownership of the block to the new thread and
  // never touches it again.
  ThreadStart s = *static_cast<ThreadStart*>(start);
  delete static_cast<ThreadStart*>(start);
  RunWorker(s.body, s.context);
  return nullptr;
}

}  // namespace

bool WorkerThread::Start(Body body, void* context) {
  // Any thread from an earlier Start is waited for first, so its handle is freed before handle_ is
  // overwritten.
  Join();
  pthread_t* thread = new pthread_t;
  ThreadStart* start = new ThreadStart{body, context};
  if (pthread_create(thread, nullptr, Run, start) != 0) {
    delete start;
    delete thread;
    return false;
  }
  handle_ = thread;
  return true;
}

void WorkerThread::Join() {
  if (handle_ == nullptr) return;
  pthread_t* thread = static_cast<pthread_t*>(handle_);
  // In steps, so that a worker stopped for want of memory does not keep
  // the archive thread here.
  for (;;) {
    timespec until;
    // pthread_timedjoin_np takes an absolute deadline on CLOCK_REALTIME, and each step waits at
    // most one second.
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_sec++;
    if (pthread_timedjoin_np(*thread, nullptr, &until) != ETIMEDOUT) break;
    EndIfWorkerOutOfMemory();
  }
  delete thread;
  handle_ = nullptr;
}

int ProcessorCount() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<int>(n) : 1;
}

void Pause() {
  EndIfWorkerOutOfMemory();
  timespec t = {0, 200000};
  nanosleep(&t, nullptr);
}

namespace {

struct Bell {
  pthread_mutex_t lock;
  pthread_cond_t rung;
};

}  // namespace

Doorbell::Doorbell() {
  Bell* bell = new Bell;
  pthread_mutex_init(&bell->lock, nullptr);
  pthread_condattr_t attributes;
  pthread_condattr_init(&attributes);
  // Wait builds its deadline on CLOCK_MONOTONIC, so the condition must use the same clock.
  pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
  pthread_cond_init(&bell->rung, &attributes);
  pthread_condattr_destroy(&attributes);
  handle_ = bell;
}

Doorbell::~Doorbell() {
  Bell* bell = static_cast<Bell*>(handle_);
  pthread_cond_destroy(&bell->rung);
  pthread_mutex_destroy(&bell->lock);
  delete bell;
}

void Doorbell::Ring() {
  Bell* bell = static_cast<Bell*>(handle_);
  // Under the lock, so that a waiter between its check and its wait holds
  // the lock and cannot miss the broadcast.
  pthread_mutex_lock(&bell->lock);
  rings_.fetch_add(1, std::memory_order_acq_rel);
  pthread_cond_broadcast(&bell->rung);
  pthread_mutex_unlock(&bell->lock);
}

void Doorbell::Wait(uint32_t seen) {
  EndIfWorkerOutOfMemory();
  Bell* bell = static_cast<Bell*>(handle_);
  timespec until;
  clock_gettime(CLOCK_MONOTONIC, &until);
  until.tv_nsec += 1000000;
  // Carries into seconds. For example, 999,500,000 ns plus 1,000,000 becomes one more second and
  // 500,000 ns.
  if (until.tv_nsec >= 1000000000) {
    until.tv_sec++;
    until.tv_nsec -= 1000000000;
  }
  pthread_mutex_lock(&bell->lock);
  // Checked under the lock: if a Ring came after the caller read `seen`, the count has already
  // moved and the wait is skipped.
  if (rings_.load(std::memory_order_acquire) == seen) pthread_cond_timedwait(&bell->rung, &bell->lock, &until);
  pthread_mutex_unlock(&bell->lock);
}
