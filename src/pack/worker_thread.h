// Threads of the packer (quv only): start one, wait for it, and the count of
// processors. The archive is the same whatever the number of threads, so the
// threads share no state that decides bytes; they hand over finished work
// through atomics, and whoever waits for work checks again after Pause().
// Implemented per platform (worker_thread_posix.cpp, worker_thread_win32.cpp).
#pragma once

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

// Processors the process may run on, at least 1.
int ProcessorCount();
// Gives the processor away for a moment (about a millisecond at most).
void Pause();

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
