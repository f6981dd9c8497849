// The files of a non-solid archive packed side by side, one whole file per
// job.
//
// Every worker thread has its own encoder and filter stage and takes the next
// job in archive order. A non-solid entry starts from a clean state whichever
// encoder codes it, so the packed bytes are the same whatever the number of
// threads. The archive thread writes the entries in order as their jobs
// finish and keeps the progress display and the cancel check going while it
// waits. A job's packed bytes wait in memory until they are written. Only
// files of at most MAX_JOB_SIZE bytes become jobs (larger ones stream to the
// archive on the archive thread), and a worker starts a job only while the
// files of the jobs held (running, or done and not yet written) come to at
// most `threads` times that, which bounds the memory and still lets a thread
// run ahead of a long job with shorter ones.
#pragma once

#include <stdint.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pack/worker_thread.h"

struct EntryJob {
  std::string source;         // native path
  uint64_t expectedSize = 0;  // as gathered

  // Results, to be read once done is set.
  std::vector<uint8_t> packed;
  uint64_t size = 0;   // bytes read
  uint32_t crc = 0;    // of the bytes read
  bool openFailed = false;
  bool readFailed = false;
  std::string filters;  // the filters used, as FilterStage::Usage::Describe names them

  std::atomic<uint64_t> progress{0};  // bytes read so far
  std::atomic<bool> done{false};
};

class EntryJobs {
 public:
  static constexpr uint64_t MAX_JOB_SIZE = 32 << 20;

  EntryJobs(int method, bool filters) : method_(method), filters_(filters) {}
  // Stops the workers (a job in progress is dropped at its next piece) and
  // waits for them.
  ~EntryJobs();
  EntryJobs(const EntryJobs&) = delete;
  EntryJobs& operator=(const EntryJobs&) = delete;

  // Jobs are added before Start, in the order they are written.
  EntryJob* Add(const std::string& source, uint64_t size);
  // False when no thread could be started: then nothing runs, and the
  // caller packs the files itself.
  bool Start(int threads);
  // Waits until the job is done, calling `poll` every few milliseconds.
  void Wait(EntryJob* job, const std::function<void()>& poll);
  // The job's packed bytes are written: they go, and the next job may start.
  // The other results stay.
  void Release(EntryJob* job);
  // Bytes read by the jobs started and not yet released.
  uint64_t ProgressHeld() const;

 private:
  static void Work(void* self);
  void RunJob(EntryJob& job, class FilterStage& stage, std::vector<uint8_t>& buffer);
  bool MayStart(size_t k) const;

  const int method_;
  const bool filters_;
  std::vector<std::unique_ptr<EntryJob>> jobs_;
  std::vector<std::unique_ptr<WorkerThread>> workers_;
  std::vector<uint64_t> sizesBefore_{0};  // [k]: the sizes of the jobs before job k, as gathered
  uint64_t heldBytes_ = MAX_JOB_SIZE;     // the most those of the jobs held may come to
  std::atomic<size_t> next_{0};      // the next job a worker takes
  std::atomic<size_t> released_{0};  // jobs written, all before any held one
  std::atomic<bool> stop_{false};
};
