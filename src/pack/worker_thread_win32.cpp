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
  s.body(s.context);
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
  WaitForSingleObject(static_cast<HANDLE>(handle_), INFINITE);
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

void Pause() { Sleep(1); }
