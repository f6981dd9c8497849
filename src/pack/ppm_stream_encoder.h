// The PPM compressor of `quv a`: entries coded as PPM blocks, the stream the
// LZ decoder reads in its PPM mode.
//
// Each entry is one block: a header, then model symbols. The data bytes go
// through the model one by one, except for what the escape byte introduces:
// - escape, 1: the escape byte itself as data. The escape byte is chosen per
//   entry as the rarest byte of its first 64 KB, so this is rare.
// - escape, 5, n: a run of n + 4 copies of the last byte, and escape, 4, three
//   distance bytes, n: n + 32 bytes repeated from distance + 2 back. Neither
//   is common: the model codes a repeat it has seen for a fraction of a bit a
//   byte, the escape and the code bytes cost tens of bits, and the bytes they
//   stand for never reach the model, which then predicts from the code bytes.
//   So they are used only from a length (minRun, minMatch) where they pay:
//   long repeats, mostly from far behind, and runs hardly ever.
// - escape, 3, definition: a filter definition, read by the decoder through
//   the model byte by byte.
// - escape, 2 ends the entry.
// A non-solid entry restarts the model with a reset header (order and
// memory); a solid entry continues the statistics with a short header.
//
// Input is streamed: only the 4 MB that a repeat may reach back into and a
// little lookahead are held.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "pack/entry_coder.h"
#include "pack/ppm_encoder.h"
#include "pack/zeroed_table.h"

class PpmStreamEncoder : public EntryCoder {
 public:
  struct Options {
    int order = 6;
    int megabytes = 16;    // model memory, 1 to 256
    uint32_t minRun = 0;   // shortest run coded as escape, 5; 0 for none (at least 4)
    uint32_t minMatch = 0; // shortest repeat coded as escape, 4; 0 for none (at least 32)
  };
  // What the escape byte introduced in the last entry.
  struct Counts {
    uint64_t literalEscapes = 0;
    uint64_t runs = 0;
    uint64_t matches = 0;
    uint64_t filters = 0;
  };

  // Whether a block header can give these settings.
  static bool Codable(const Options& options);

  // The options must be codable.
  explicit PpmStreamEncoder(const Options& options);
  PpmStreamEncoder(const PpmStreamEncoder&) = delete;
  PpmStreamEncoder& operator=(const PpmStreamEncoder&) = delete;

  void StartEntry(bool solid) override;
  void Write(const uint8_t* data, size_t size) override;
  void EmitFilterDefinition(const uint8_t* bytes, size_t size) override;
  void FinishEntry() override;
  bool WantsPictureFilters() const override { return false; }
  // Begins a solid entry after entries of LZ blocks, in place of
  // StartEntry: the model goes on, but no repeat reaches back before this
  // point, since the decoder's window holds bytes this encoder never saw.
  void StartAfterOtherBlocks();

  const Counts& EntryCounts() const { return counts_; }
  const Options& Settings() const { return options_; }
  // The model's memory could not be had (the entry was not coded), or a
  // range grew too narrow: the stream is useless.
  bool Failed() const { return failed_ || encoder_.Failed(); }

 private:
  struct Definition {
    uint64_t at;  // stream position at which the decoder meets it
    std::vector<uint8_t> bytes;
  };
  void StartBlock();
  void ForgetHistory();
  // Codes the bytes up to `limit` (a window index), and the filter
  // definitions met on the way, also those at `limit`.
  void Code(size_t limit);
  uint32_t RunLength(size_t at, size_t avail) const;
  uint32_t FindMatch(size_t at, size_t avail, uint32_t* distance) const;
  void Insert(size_t at);
  void Deliver();
  void DropOldHistory();

  Options options_;
  std::vector<uint8_t> out_;
  PpmEncoder encoder_{&out_};
  bool failed_ = false;
  bool blockStarted_ = false;
  bool solidEntry_ = false;
  // The window: bytes from history start to end_, the entry's bytes coded
  // up to coded_. Positions in the hash tables are window indexes plus base_.
  std::vector<uint8_t> window_;
  size_t history_ = 0;  // first index a repeat may reach back to
  size_t coded_ = 0;
  uint64_t base_ = 0;   // stream position of window index 0
  ZeroedTable<uint32_t> head_;
  ZeroedTable<uint32_t> chain_;
  std::vector<Definition> definitions_;  // not yet coded, in order
  Counts counts_;
};
