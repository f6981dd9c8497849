#include "pack/entry_jobs.h"

#include "archive/disk_file.h"
#include "crypt/crc32.h"
#include "pack/filter_stage.h"
#include "pack/lz_encoder.h"

namespace {

constexpr size_t READ_PIECE = 1 << 20;  // as the archive thread reads files

}  // namespace

EntryJobs::~EntryJobs() {
  stop_ = true;
  for (auto& worker : workers_) worker->Join();
}

EntryJob* EntryJobs::Add(const std::string& source, uint64_t size) {
  jobs_.push_back(std::make_unique<EntryJob>());
  EntryJob* job = jobs_.back().get();
  job->source = source;
  job->expectedSize = size;
  sizesBefore_.push_back(sizesBefore_.back() + size);
  return job;
}

bool EntryJobs::Start(int threads) {
  // The CRC tables and the processor check are set up on first use: here,
  // before any worker could race to do it.
  uint8_t warmUp[64] = {};
  Crc32::Update(0xFFFFFFFF, warmUp, sizeof(warmUp));
  heldBytes_ = static_cast<uint64_t>(threads) * MAX_JOB_SIZE;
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
  LzEncoder encoder(jobs->method_);
  FilterStage stage(&encoder);
  stage.SetEnabled(jobs->filters_);
  std::vector<uint8_t> buffer(READ_PIECE);
  for (;;) {
    size_t k = jobs->next_.fetch_add(1);
    if (k >= jobs->jobs_.size()) return;
    while (!jobs->MayStart(k)) {
      if (jobs->stop_) return;
      Pause();
    }
    EntryJob& job = *jobs->jobs_[k];
    encoder.SetSink([&job](const uint8_t* p, size_t n) { job.packed.insert(job.packed.end(), p, p + n); });
    jobs->RunJob(job, stage, buffer);
    if (jobs->stop_) return;
    job.done.store(true, std::memory_order_release);
  }
}

void EntryJobs::RunJob(EntryJob& job, FilterStage& stage, std::vector<uint8_t>& buffer) {
  intptr_t in = DiskFileOs::Open(job.source.c_str(), nullptr, false, true);
  if (in == INVALID_FILE) {
    job.openFailed = true;
    return;
  }
  uint32_t crc = 0xFFFFFFFF;
  stage.StartEntry(false, job.expectedSize);
  while (!stop_) {
    int n = DiskFileOs::Read(in, buffer.data(), static_cast<int>(buffer.size()));
    if (n < 0) job.readFailed = true;
    if (n <= 0) break;
    crc = Crc32::Update(crc, buffer.data(), static_cast<size_t>(n));
    stage.Write(buffer.data(), static_cast<size_t>(n));
    job.size += static_cast<uint64_t>(n);
    job.progress.store(job.size, std::memory_order_relaxed);
  }
  // Also after a failed read, so that the encoder is ready for the next job.
  stage.FinishEntry();
  DiskFileOs::Close(in);
  job.crc = ~crc;
  job.filters = stage.EntryUsage().Describe();
}

bool EntryJobs::MayStart(size_t k) const {
  // The first job not yet written may always start: every job fits alone.
  return sizesBefore_[k + 1] - sizesBefore_[released_.load()] <= heldBytes_;
}

void EntryJobs::Wait(EntryJob* job, const std::function<void()>& poll) {
  uint32_t rounds = 0;
  while (!job->done.load(std::memory_order_acquire)) {
    if (++rounds % 16 == 0) poll();
    Pause();
  }
}

void EntryJobs::Release(EntryJob* job) {
  std::vector<uint8_t>().swap(job->packed);
  released_.fetch_add(1);
}

uint64_t EntryJobs::ProgressHeld() const {
  uint64_t total = 0;
  size_t end = next_.load() < jobs_.size() ? next_.load() : jobs_.size();
  for (size_t k = released_.load(); k < end; k++) total += jobs_[k]->progress.load(std::memory_order_relaxed);
  return total;
}
