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
  ThreadStart s = *static_cast<ThreadStart*>(start);
  delete static_cast<ThreadStart*>(start);
  s.body(s.context);
  return nullptr;
}

}  // namespace

bool WorkerThread::Start(Body body, void* context) {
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
  pthread_join(*thread, nullptr);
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
  timespec t = {0, 200000};
  nanosleep(&t, nullptr);
}
