// The files of a non-solid archive packed side by side, one whole file per
// job.
//
// Every worker thread has its own encoder and filter stage. A non-solid entry
// starts from a clean state whichever encoder codes it, so the packed bytes
// are the same whatever the number of threads and whatever order the jobs
// run in. The archive thread writes the entries in archive order as their
// jobs finish and keeps the progress display and the cancel check going
// while it waits. A job's packed bytes wait in memory until they are written.
// A job reads its file as far as the listed size and no further, so that
// neither its packed bytes nor its time grow with a file that is written to
// while it is read. Only files of at most MAX_JOB_SIZE bytes become jobs (larger ones stream to
// the archive on the archive thread), and a worker starts a job only while
// the files of the jobs held (running, or done and not yet written) come to
// at most `threads` times that with it, or when it is the first job not yet
// written: that bounds the memory. Among the jobs that may start, the
// largest goes first, so that the threads finish close together instead of
// one long file ending the run alone.
#pragma once

#include <stdint.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pack/coder_choice.h"
#include "pack/input_files.h"
#include "pack/worker_thread.h"

struct EntryJob {
  std::string source;         // native path
  InputInfo listed;           // what the listing saw there
  bool throughLink = false;   // the source is a link that the listing followed
  uint64_t expectedSize = 0;  // as listed

  // Results, to be read once done is set.
  std::vector<uint8_t> packed;
  uint64_t size = 0;   // bytes read
  uint32_t crc = 0;    // of the bytes read
  bool grew = false;   // there was more than the listed size
  bool openFailed = false;
  std::string changed;  // when it failed: what the path leads to now (ListedFile::Open)
  int openError = 0;    // or the system's error number
  bool readFailed = false;
  bool noModelMemory = false;  // the PPM model's memory could not be had
  std::string notes;  // PPM and filters used, as EntryPacker::Describe names them

  std::atomic<uint64_t> progress{0};  // bytes read so far
  std::atomic<bool> done{false};
  bool started = false;  // taken by a worker (under EntryJobs::lock_)
};

class EntryJobs {
 public:
  static constexpr uint64_t MAX_JOB_SIZE = 32 << 20;

  explicit EntryJobs(const CoderSettings& coders) : coders_(coders) {}
  // Stops the workers (a job in progress is dropped at its next piece) and
  // waits for them.
  ~EntryJobs();
  EntryJobs(const EntryJobs&) = delete;
  EntryJobs& operator=(const EntryJobs&) = delete;

  // Jobs are added before Start, in the order they are written.
  EntryJob* Add(const std::string& source, const InputInfo& listed, bool throughLink);
  // False when no thread could be started: then nothing runs, and the
  // caller packs the files itself.
  bool Start(int threads);
  // Waits until the job is done, calling `poll` every few milliseconds.
  void Wait(EntryJob* job, const std::function<void()>& poll);
  // The job's packed bytes are written: they go, and further jobs may start.
  // The other results stay. Jobs are released in archive order.
  void Release(EntryJob* job);
  // Bytes read by the jobs started and not yet released.
  uint64_t ProgressHeld() const;

 private:
  static void Work(void* self);
  void RunJob(EntryJob& job, EntryPacker& packer, std::vector<uint8_t>& buffer);
  // The next job to run, or null when none may start now; *finished is set
  // when every job has started.
  EntryJob* Take(bool* finished);

  const CoderSettings coders_;
  std::vector<std::unique_ptr<EntryJob>> jobs_;
  std::vector<std::unique_ptr<WorkerThread>> workers_;
  uint64_t budget_ = MAX_JOB_SIZE;  // the most the sizes of the jobs held may come to

  SpinLock lock_;            // guards the fields below and EntryJob::started
  std::vector<EntryJob*> order_;  // the jobs, largest file first (in archive order among equals)
  size_t firstOpen_ = 0;     // the jobs in order_ before it have all started
  uint64_t held_ = 0;        // the sizes of the jobs started and not yet released
  size_t released_ = 0;      // jobs released: the first of the others is jobs_[released_]

  std::atomic<uint64_t> progressHeld_{0};  // bytes read by the jobs not yet released
  std::atomic<bool> stop_{false};
};
