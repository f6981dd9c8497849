// LZ or PPM blocks, per entry.
//
// The PPM model codes text, markup and pictures much smaller than LZ, and
// code, tables and word lists larger; it also decodes many times slower. So
// the packer codes each entry with whichever comes out smaller on a sample
// of its first bytes, packed through the same filters by a separate pair of
// encoders (CoderEstimate), unless the user forces one kind.
//
// One solid stream may hold entries of both kinds (MixedStream): the decoder
// keeps its LZ state (tables, repeat distances) across PPM entries and its
// model across LZ entries, and both kinds of block write into the same
// window. What each encoder has to do at a switch:
// - LZ to PPM: the LZ block in force is ended with "a new block header
//   follows", so that the decoder reads the PPM block header; at the start
//   of an entry that costs a few bits of the new entry's data.
// - PPM to LZ: a PPM entry ends with "end of entry", after which the decoder
//   always reads a block header, so the LZ encoder writes new tables.
// - Neither encoder has seen the other's bytes, which the decoder's window
//   holds between its own: each starts its history afresh at the switch, so
//   no match or repeat reaches across it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <memory>
#include <string>

#include "pack/entry_coder.h"
#include "pack/filter_stage.h"
#include "pack/lz_encoder.h"
#include "pack/ppm_stream_encoder.h"

enum class CoderKind : uint8_t { Lz, Ppm };

// Which blocks an archive's entries are coded with.
enum class CoderMode : uint8_t {
  Choose,  // PPM where a sample packs clearly smaller with it (from -m4), else LZ
  Lz,
  Ppm,
};

// The PPM settings of a compression level (1 to 5), used when PPM is chosen
// or forced without settings of its own.
PpmStreamEncoder::Options PpmOptionsForLevel(int level);

class MixedStream : public EntryCoder {
 public:
  // LZ entries are parsed on `threads` workers (1: on the calling thread).
  MixedStream(int level, const PpmStreamEncoder::Options& ppm, int threads = 1);

  // The kind of the entries started from now on.
  void SetKind(CoderKind kind) { next_ = kind; }
  CoderKind Kind() const { return active_; }

  void StartEntry(bool solid) override;
  void Write(const uint8_t* data, size_t size) override { Active()->Write(data, size); }
  void EmitFilterDefinition(const uint8_t* bytes, size_t size) override {
    Active()->EmitFilterDefinition(bytes, size);
  }
  void FinishEntry() override { Active()->FinishEntry(); }
  bool WantsPictureFilters() const override { return active_ == CoderKind::Lz; }
  void SetPoll(std::function<void()> poll) { lz_.SetPoll(std::move(poll)); }

  const PpmStreamEncoder& Ppm() const { return ppm_; }
  // The model's memory could not be had for the last PPM entry.
  bool Failed() const { return active_ == CoderKind::Ppm && ppm_.Failed(); }

 private:
  EntryCoder* Active() { return active_ == CoderKind::Lz ? static_cast<EntryCoder*>(&lz_) : &ppm_; }

  LzEncoder lz_;
  PpmStreamEncoder ppm_;
  CoderKind next_ = CoderKind::Lz;
  CoderKind active_ = CoderKind::Lz;
  // Each encoder follows the decoder's state of its kind only while it has
  // coded an entry since the stream last started.
  bool lzInStream_ = false;
  bool ppmInStream_ = false;
};

// Packs samples both ways to tell which kind codes them smaller.
class CoderEstimate {
 public:
  // How much of an entry's start is packed for the estimate.
  static constexpr size_t SAMPLE_SIZE = 1 << 20;

  // With two threads or more, the two packings of a sample run side by side.
  CoderEstimate(int level, const PpmStreamEncoder::Options& ppm, bool filters, int threads = 1);
  ~CoderEstimate();

  // The kind that packs this sample (an entry's first bytes; entrySize is the
  // whole entry's) smaller. PPM has to be clearly smaller, as it decodes
  // many times slower.
  CoderKind Choose(const uint8_t* sample, size_t size, uint64_t entrySize);
  // The packed sizes of the last sample.
  uint64_t LzSize() const { return sizes_[0]; }
  uint64_t PpmSize() const { return sizes_[1]; }

 private:
  uint64_t Pack(EntryCoder* coder, int which, const uint8_t* sample, size_t size, uint64_t entrySize);

  int level_;
  PpmStreamEncoder::Options ppmOptions_;
  bool filters_;
  int threads_;
  std::unique_ptr<LzEncoder> lz_;
  std::unique_ptr<PpmStreamEncoder> ppm_;
  uint64_t sizes_[2] = {};
};

// How an archive's entries are coded.
struct CoderSettings {
  int level = 3;  // 1 to 5
  bool filters = true;
  CoderMode mode = CoderMode::Choose;
  PpmStreamEncoder::Options ppm = PpmOptionsForLevel(3);
};

// The settings of a level; PPM order and memory of 0 are the level's.
CoderSettings MakeCoderSettings(int level, bool filters, CoderMode mode, int ppmOrder, int ppmMegabytes);

// One stream's coding of entries: LZ and PPM entries behind the filter
// stage, each entry's kind fixed when it starts. LZ parsing may use `threads`
// workers; the PPM model runs on the calling thread.
class EntryPacker {
 public:
  explicit EntryPacker(const CoderSettings& settings, int threads = 1);
  EntryPacker(const EntryPacker&) = delete;
  EntryPacker& operator=(const EntryPacker&) = delete;

  void SetSink(EntryCoder::Sink sink) { stream_.SetSink(std::move(sink)); }
  // Called every few milliseconds while waiting for the workers.
  void SetPoll(std::function<void()> poll) { stream_.SetPoll(std::move(poll)); }
  // Starts an entry of entrySize bytes (UINT64_MAX when not known) whose
  // first bytes, as read in one piece of at most CoderEstimate::SAMPLE_SIZE,
  // are `sample`; its kind is chosen from them where the settings say so.
  // Every thread reads files in pieces of that size, so that an entry gets
  // the same kind whichever thread packs it.
  void StartEntry(bool solid, uint64_t entrySize, const uint8_t* sample, size_t sampleSize);
  void Write(const uint8_t* data, size_t size) { stage_.Write(data, size); }
  // Codes the rest of the entry. False when the PPM model's memory could
  // not be had: the entry's packed bytes are useless.
  bool FinishEntry();
  // What the last entry was coded with besides plain LZ, as the packer's
  // listing shows it: "ppm o8 128 MB, filters: x86", or "".
  std::string Describe() const;
  const CoderSettings& Settings() const { return settings_; }

 private:
  CoderKind Choose(const uint8_t* sample, size_t sampleSize, uint64_t entrySize);

  CoderSettings settings_;
  MixedStream stream_;
  FilterStage stage_{&stream_};
  std::unique_ptr<CoderEstimate> estimate_;
  int threads_;
};
