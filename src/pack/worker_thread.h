// Threads of the packer (quv only): start one, wait for it, and the count of
// processors. The archive is the same whatever the number of threads, so the
// threads share no state that decides bytes; they hand over finished work
// through atomics, and whoever waits for work checks again after Pause().
// Implemented per platform (worker_thread_posix.cpp, worker_thread_win32.cpp).
#pragma once

#include <stdint.h>

#include <atomic>

class WorkerThread {
 public:
  using Body = void (*)(void* context);

  WorkerThread() = default;
  ~WorkerThread() { Join(); }
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  // False when the system could not start a thread: the caller does the work
  // itself.
  bool Start(Body body, void* context);
  // Waits until the thread has ended; nothing when none was started.
  void Join();

 private:
  void* handle_ = nullptr;
};

// Memory that runs out on a worker thread. Only the archive thread may end
// the process: ending it closes the files and removes the unfinished
// archive, which the archive thread could be writing at that moment. So a
// worker that runs out notes it and waits for the end (StopWorkerOutOfMemory
// does not return), and the archive thread ends the process through the
// core's ReportOutOfMemory at its next wait for a worker (Pause,
// Doorbell::Wait, WorkerThread::Join), or where it asks
// EndIfWorkerOutOfMemory.
bool OnWorkerThread();
[[noreturn]] void StopWorkerOutOfMemory();
// Nothing on a worker thread, or while no worker has run out.
void EndIfWorkerOutOfMemory();
// The platform's thread start runs the body through this.
void RunWorker(WorkerThread::Body body, void* context);

// Processors the process may run on, at least 1.
int ProcessorCount();
// Gives the processor away for a moment (about a millisecond at most).
void Pause();

// Wakes threads that wait for another thread's work. A waiter reads Rings(),
// checks its condition, and only then calls Wait with what it read: a ring
// between the check and the wait is not lost. Wait also returns after about
// a millisecond, so that a waiter can keep its progress display going.
// Handovers between the entries of a solid stream come one per entry and
// within microseconds: a waiter woken at once instead of at its next Pause
// keeps several threads as quick as one there.
class Doorbell {
 public:
  Doorbell();
  ~Doorbell();
  Doorbell(const Doorbell&) = delete;
  Doorbell& operator=(const Doorbell&) = delete;

  uint32_t Rings() const { return rings_.load(std::memory_order_acquire); }
  void Ring();
  void Wait(uint32_t seen);

 private:
  std::atomic<uint32_t> rings_{0};
  void* handle_;  // the system's wait object
};

// A lock for a few instructions' worth of shared work: a waiter spins a
// little, then pauses between tries. Held for the life of a SpinGuard.
class SpinLock {
 public:
  void Lock() {
    for (int tries = 0; flag_.test_and_set(std::memory_order_acquire); tries++)
      if (tries >= 64) Pause();
  }
  void Unlock() { flag_.clear(std::memory_order_release); }

 private:
  std::atomic_flag flag_ = ATOMIC_FLAG_INIT;
};

class SpinGuard {
 public:
  explicit SpinGuard(SpinLock& lock) : lock_(lock) { lock_.Lock(); }
  ~SpinGuard() { lock_.Unlock(); }
  SpinGuard(const SpinGuard&) = delete;
  SpinGuard& operator=(const SpinGuard&) = delete;

 private:
  SpinLock& lock_;
};
