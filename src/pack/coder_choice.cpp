#include "pack/coder_choice.h"

#include "pack/filter_stage.h"
#include "pack/worker_thread.h"

namespace {

// PPM must pack the sample this much smaller (in 1/256) to be chosen: LZ
// gains more than PPM from the rest of a file (repeats far apart), and PPM
// decodes many times slower. Machine code packs about 5% smaller with PPM
// in a sample of 1 MB, and 3% larger with it as a whole.
constexpr uint64_t PPM_MARGIN = 20;  // about 8%
// The estimate's model memory: a sample never fills more.
constexpr int ESTIMATE_MEGABYTES = 64;
// Repeats this long and longer are coded as escape, 4: on text, source,
// markup and archives of them 0.6 to 0.8% smaller than through the model
// alone (shorter ones cost more than the model's prediction of them). Runs
// of one byte never paid: the model codes them for almost nothing.
constexpr uint32_t PPM_MIN_MATCH = 128;
// From this level on, the kind is chosen per entry unless the user forced one.
constexpr int MIN_CHOOSING_LEVEL = 4;

}  // namespace

PpmStreamEncoder::Options PpmOptionsForLevel(int level) {
  PpmStreamEncoder::Options options;
  switch (level) {
    case 1:
    case 2:
      options.order = 4;
      options.megabytes = 16;
      break;
    case 3:
    case 4:
      options.order = 6;
      options.megabytes = 64;
      break;
    default:
      options.order = 8;
      options.megabytes = 128;
      break;
  }
  options.minMatch = PPM_MIN_MATCH;
  return options;
}

MixedStream::MixedStream(int level, const PpmStreamEncoder::Options& ppm, int threads)
    : lz_(level, threads), ppm_(ppm) {
  auto forward = [this](const uint8_t* data, size_t size) {
    if (sink_) sink_(data, size);
  };
  lz_.SetSink(forward);
  ppm_.SetSink(forward);
}

void MixedStream::StartEntry(bool solid) {
  CoderKind previous = active_;
  active_ = next_;
  if (!solid) lzInStream_ = ppmInStream_ = false;
  if (active_ == CoderKind::Lz) {
    if (!lzInStream_)
      lz_.StartEntry(false);
    else if (previous == CoderKind::Ppm)
      lz_.StartAfterOtherBlocks();
    else
      lz_.StartEntry(true);
    lzInStream_ = true;
  } else {
    // The LZ entry before ended keeping its tables; the decoder has to be
    // told that a block header follows.
    if (solid && previous == CoderKind::Lz && lzInStream_) lz_.EndBlock();
    if (!ppmInStream_)
      ppm_.StartEntry(false);
    else if (previous == CoderKind::Lz)
      ppm_.StartAfterOtherBlocks();
    else
      ppm_.StartEntry(true);
    ppmInStream_ = true;
  }
}

CoderEstimate::CoderEstimate(int level, const PpmStreamEncoder::Options& ppm, bool filters, int threads)
    : level_(level), ppmOptions_(ppm), filters_(filters), threads_(threads) {
  if (ppmOptions_.megabytes > ESTIMATE_MEGABYTES) ppmOptions_.megabytes = ESTIMATE_MEGABYTES;
}

CoderEstimate::~CoderEstimate() = default;

uint64_t CoderEstimate::Pack(EntryCoder* coder, int which, const uint8_t* sample, size_t size,
                             uint64_t entrySize) {
  sizes_[which] = 0;
  coder->SetSink([this, which](const uint8_t*, size_t n) { sizes_[which] += n; });
  FilterStage stage(coder);
  stage.SetEnabled(filters_);
  stage.StartEntry(false, entrySize);
  stage.Write(sample, size);
  stage.FinishEntry();
  return sizes_[which];
}

CoderKind CoderEstimate::Choose(const uint8_t* sample, size_t size, uint64_t entrySize) {
  if (lz_ == nullptr) {
    lz_ = std::make_unique<LzEncoder>(level_);
    ppm_ = std::make_unique<PpmStreamEncoder>(ppmOptions_);
  }
  // The two packings share nothing but the sample. In a solid group of small
  // files they are most of the work, since each file is its own sample.
  struct PpmPacking {
    CoderEstimate* estimate;
    const uint8_t* sample;
    size_t size;
    uint64_t entrySize;
  } packing{this, sample, size, entrySize};
  auto packPpm = [](void* context) {
    PpmPacking* p = static_cast<PpmPacking*>(context);
    p->estimate->Pack(p->estimate->ppm_.get(), 1, p->sample, p->size, p->entrySize);
  };
  WorkerThread side;
  bool aside = threads_ > 1 && side.Start(packPpm, &packing);
  Pack(lz_.get(), 0, sample, size, entrySize);
  if (aside)
    side.Join();
  else
    packPpm(&packing);
  uint64_t lz = sizes_[0], ppm = sizes_[1];
  if (ppm_->Failed()) return CoderKind::Lz;
  return ppm + ppm * PPM_MARGIN / 256 < lz ? CoderKind::Ppm : CoderKind::Lz;
}

CoderSettings MakeCoderSettings(int level, bool filters, CoderMode mode, int ppmOrder, int ppmMegabytes) {
  CoderSettings settings;
  settings.level = level;
  settings.filters = filters;
  settings.mode = mode == CoderMode::Choose && level < MIN_CHOOSING_LEVEL ? CoderMode::Lz : mode;
  settings.ppm = PpmOptionsForLevel(level);
  if (ppmOrder != 0) settings.ppm.order = ppmOrder;
  if (ppmMegabytes != 0) settings.ppm.megabytes = ppmMegabytes;
  return settings;
}

EntryPacker::EntryPacker(const CoderSettings& settings, int threads)
    : settings_(settings), stream_(settings.level, settings.ppm, threads), threads_(threads) {
  stage_.SetEnabled(settings.filters);
}

void EntryPacker::StartEntry(bool solid, uint64_t entrySize, const uint8_t* sample, size_t sampleSize) {
  stream_.SetKind(Choose(sample, sampleSize, entrySize));
  stage_.StartEntry(solid, entrySize);
}

CoderKind EntryPacker::Choose(const uint8_t* sample, size_t sampleSize, uint64_t entrySize) {
  switch (settings_.mode) {
    case CoderMode::Lz:
      return CoderKind::Lz;
    case CoderMode::Ppm:
      return CoderKind::Ppm;
    case CoderMode::Choose:
      break;
  }
  if (estimate_ == nullptr)
    estimate_ = std::make_unique<CoderEstimate>(settings_.level, settings_.ppm, settings_.filters, threads_);
  return estimate_->Choose(sample, sampleSize, entrySize);
}

bool EntryPacker::FinishEntry() {
  stage_.FinishEntry();
  return !stream_.Failed();
}

std::string EntryPacker::Describe() const {
  std::string text;
  if (stream_.Kind() == CoderKind::Ppm) {
    const PpmStreamEncoder::Options& ppm = stream_.Ppm().Settings();
    text = "ppm o" + std::to_string(ppm.order) + " " + std::to_string(ppm.megabytes) + " MB";
  }
  std::string filters = stage_.EntryUsage().Describe();
  if (!filters.empty()) text += (text.empty() ? "filters: " : ", filters: ") + filters;
  return text;
}
