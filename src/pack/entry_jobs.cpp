/*
 * Packs whole files as jobs on worker threads. Start fixes a largest-first order and launches the
 * workers, and each worker loops Take, RunJob and then sets the job's done flag. Take hands out
 * jobs under the spin lock while their listed sizes fit a budget of threads times MAX_JOB_SIZE,
 * and it always lets the first unreleased job start. The archive thread calls Wait and then
 * Release in archive order, which frees the packed bytes and returns the job's size to the budget.
 */
#include "pack/entry_jobs.h"

#include <algorithm>

#include "archive/disk_file.h"
#include "crypt/crc32.h"

namespace {

// As the archive thread reads files: the first piece is the sample the
// coder is chosen from.
constexpr size_t READ_PIECE = CoderEstimate::SAMPLE_SIZE;

}  // namespace

// Workers check stop_ between pieces and after each job, so a running job stops at its next piece
// and never has done set.
EntryJobs::~EntryJobs() {
  stop_ = true;
  for (auto& worker : workers_) worker->Join();
}

EntryJob* EntryJobs::Add(const std::string& source, const InputInfo& listed, bool throughLink) {
  jobs_.push_back(std::make_unique<EntryJob>());
  EntryJob* job = jobs_.back().get();
  job->source = source;
  job->listed = listed;
  job->throughLink = throughLink;
  job->expectedSize = listed.size;
  return job;
}

bool EntryJobs::Start(int threads) {
  // The CRC tables and the processor check are set up on first use: here,
  // before any worker could race to do it.
  uint8_t warmUp[64] = {};
  Crc32::Update(0xFFFFFFFF, warmUp, sizeof(warmUp));
  // With 4 threads, for example, jobs with 128 MB of listed size in all may be held at once.
  budget_ = static_cast<uint64_t>(threads) * MAX_JOB_SIZE;
  for (auto& job : jobs_) order_.push_back(job.get());
  std::stable_sort(order_.begin(), order_.end(),
                   [](const EntryJob* a, const EntryJob* b) { return a->expectedSize > b->expectedSize; });
  // There are never more workers than jobs. If a thread fails to start, the workers already
  // running take all the jobs.
  for (int i = 0; i < threads && static_cast<size_t>(i) < jobs_.size(); i++) {
    workers_.push_back(std::make_unique<WorkerThread>());
    if (!workers_.back()->Start(Work, this)) {
      workers_.pop_back();
      break;
    }
  }
  return !workers_.empty();
}

void EntryJobs::Work(void* self) {
  EntryJobs* jobs = static_cast<EntryJobs*>(self);
  // Each worker has its own packer built from the same settings, so a non-solid entry packs to the
  // same bytes on any thread.
  EntryPacker packer(jobs->coders_);
  std::vector<uint8_t> buffer(READ_PIECE);
  for (;;) {
    bool finished = false;
    EntryJob* next = jobs->Take(&finished);
    if (finished) return;
    // A null job without finished means the budget is spent, so the worker spins until a Release
    // frees room.
    if (next == nullptr) {
      if (jobs->stop_) return;
      Pause();
      continue;
    }
    EntryJob& job = *next;
    // The sink is set again for each job, so packed bytes never land in an earlier job's vector.
    packer.SetSink([&job](const uint8_t* p, size_t n) { job.packed.insert(job.packed.end(), p, p + n); });
    jobs->RunJob(job, packer, buffer);
    if (jobs->stop_) return;
    // This release store pairs with the acquire load in Wait, so the results written above are
    // visible to the archive thread.
    job.done.store(true, std::memory_order_release);
  }
}

void EntryJobs::RunJob(EntryJob& job, EntryPacker& packer, std::vector<uint8_t>& buffer) {
  ListedFile in;
  if (!in.Open(job.source, &job.listed, job.throughLink, &job.changed, &job.openError)) {
    job.openFailed = true;
    return;
  }
  uint32_t crc = 0xFFFFFFFF;
  bool started = false;
  // A file shorter than listed ends at a read of zero bytes, which leaves size below expectedSize.
  while (!stop_ && job.size < job.expectedSize) {
    uint64_t left = job.expectedSize - job.size;
    int n = in.Read(buffer.data(), static_cast<int>(left < buffer.size() ? left : buffer.size()));
    if (n < 0) job.readFailed = true;
    if (n <= 0) break;
    crc = Crc32::Update(crc, buffer.data(), static_cast<size_t>(n));
    // The first piece, at most READ_PIECE bytes, is the sample the coder kind is chosen from.
    if (!started) packer.StartEntry(false, job.expectedSize, buffer.data(), static_cast<size_t>(n));
    started = true;
    packer.Write(buffer.data(), static_cast<size_t>(n));
    job.size += static_cast<uint64_t>(n);
    job.progress.store(job.size, std::memory_order_relaxed);
    progressHeld_.fetch_add(static_cast<uint64_t>(n), std::memory_order_relaxed);
  }
  uint8_t more;
  // One more byte is read only when every listed byte was read, to tell whether the file grew.
  job.grew = job.size == job.expectedSize && in.Read(&more, 1) > 0;
  // Also after a failed read, so that the encoder is ready for the next job.
  if (!started) packer.StartEntry(false, job.expectedSize, nullptr, 0);
  job.noModelMemory = !packer.FinishEntry();
  job.crc = ~crc;
  job.notes = packer.Describe();
}

EntryJob* EntryJobs::Take(bool* finished) {
  SpinGuard guard(lock_);
  while (firstOpen_ < order_.size() && order_[firstOpen_]->started) firstOpen_++;
  if (firstOpen_ == order_.size()) {
    *finished = true;
    return nullptr;
  }
  EntryJob* take = nullptr;
  // First fit in largest-first order. With a 64 MB budget and 50 MB held, a 20 MB job is passed
  // over and a later 10 MB one is taken.
  for (size_t i = firstOpen_; i < order_.size() && take == nullptr; i++)
    if (!order_[i]->started && held_ + order_[i]->expectedSize <= budget_) take = order_[i];
  // The archive thread waits for the first job not yet written: it starts
  // even when the budget is spent, or the run would stall.
  if (take == nullptr && !jobs_[released_]->started) take = jobs_[released_].get();
  if (take != nullptr) {
    take->started = true;
    held_ += take->expectedSize;
  }
  return take;
}

void EntryJobs::Wait(EntryJob* job, const std::function<void()>& poll) {
  uint32_t rounds = 0;
  while (!job->done.load(std::memory_order_acquire)) {
    if (++rounds % 16 == 0) poll();
    Pause();
  }
}

void EntryJobs::Release(EntryJob* job) {
  // Swapping with an empty vector gives back the capacity as well as the contents.
  std::vector<uint8_t>().swap(job->packed);
  progressHeld_.fetch_sub(job->size, std::memory_order_relaxed);
  SpinGuard guard(lock_);
  held_ -= job->expectedSize;
  released_++;
}

uint64_t EntryJobs::ProgressHeld() const { return progressHeld_.load(std::memory_order_relaxed); }
