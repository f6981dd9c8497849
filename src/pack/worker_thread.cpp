// What the worker threads of both platforms share: which thread is one, and
// the note of a worker that ran out of memory.
#include "pack/worker_thread.h"

#include "support/memory.h"

namespace {
thread_local bool onWorker = false;
std::atomic<bool> workerOutOfMemory{false};
}  // namespace

bool OnWorkerThread() { return onWorker; }

void StopWorkerOutOfMemory() {
  workerOutOfMemory.store(true, std::memory_order_release);
  // The archive thread ends the process at its next wait.
  for (;;) Pause();
}

void EndIfWorkerOutOfMemory() {
  if (!onWorker && workerOutOfMemory.load(std::memory_order_acquire)) ReportOutOfMemory();
}

void RunWorker(WorkerThread::Body body, void* context) {
  onWorker = true;
  body(context);
}
