#include <windows.h>

#include "pack/worker_thread.h"

namespace {

struct ThreadStart {
  WorkerThread::Body body;
  void* context;
};

DWORD WINAPI Run(void* start) {
  ThreadStart s = *static_cast<ThreadStart*>(start);
  delete static_cast<ThreadStart*>(start);
  RunWorker(s.body, s.context);
  return 0;
}

}  // namespace

bool WorkerThread::Start(Body body, void* context) {
  Join();
  ThreadStart* start = new ThreadStart{body, context};
  HANDLE thread = CreateThread(nullptr, 0, Run, start, 0, nullptr);
  if (thread == nullptr) {
    delete start;
    return false;
  }
  handle_ = thread;
  return true;
}

void WorkerThread::Join() {
  if (handle_ == nullptr) return;
  // In steps, so that a worker stopped for want of memory does not keep
  // the archive thread here.
  while (WaitForSingleObject(static_cast<HANDLE>(handle_), 1000) == WAIT_TIMEOUT) EndIfWorkerOutOfMemory();
  CloseHandle(static_cast<HANDLE>(handle_));
  handle_ = nullptr;
}

int ProcessorCount() {
  DWORD_PTR process = 0, system = 0;
  int n = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system))
    for (; process != 0; process &= process - 1) n++;
  return n > 0 ? n : 1;
}

void Pause() {
  EndIfWorkerOutOfMemory();
  Sleep(1);
}

// A manual-reset event: a waiter clears it before its last check, so a ring
// after that check leaves it set. Two waiters may clear each other's ring;
// the timeout bounds what that costs.
Doorbell::Doorbell() : handle_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

Doorbell::~Doorbell() {
  if (handle_ != nullptr) CloseHandle(static_cast<HANDLE>(handle_));
}

void Doorbell::Ring() {
  rings_.fetch_add(1, std::memory_order_acq_rel);
  if (handle_ != nullptr) SetEvent(static_cast<HANDLE>(handle_));
}

void Doorbell::Wait(uint32_t seen) {
  EndIfWorkerOutOfMemory();
  if (handle_ == nullptr) {
    Pause();
    return;
  }
  ResetEvent(static_cast<HANDLE>(handle_));
  if (rings_.load(std::memory_order_acquire) == seen) WaitForSingleObject(static_cast<HANDLE>(handle_), 1);
}
