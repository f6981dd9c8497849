// The stage between an entry's bytes and the encoder (LZ or PPM) that applies
// filters.
//
// It looks at the entry's first bytes for a picture or sound header, then
// cuts the data into blocks, decides per block whether a standard filter
// helps (filter_choice.h), applies the forward transform and places a filter
// definition in the stream right where the block starts, so the decoder
// restores the block before writing it. Blocks without a filter pass through
// unchanged. Input is streamed: at most a few hundred kilobytes are held.
//
// Use it in place of the encoder's own entry calls:
//   FilterStage stage(&encoder);
//   stage.SetEnabled(!noFilters);
//   stage.StartEntry(solid, size);  stage.Write(...); ...  stage.FinishEntry();
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "pack/filter_bytecode.h"
#include "pack/filter_choice.h"
#include "pack/entry_coder.h"

class FilterStage {
 public:
  // Blocks and bytes per standard filter type (index = StandardFilter value).
  struct Usage {
    uint32_t blocks[8] = {};
    uint64_t bytes[8] = {};
    bool Any() const;
    // Names of the filters used, separated by spaces ("x86 delta"); "" for none.
    std::string Describe() const;
  };

  explicit FilterStage(EntryCoder* encoder) : encoder_(encoder) {}
  FilterStage(const FilterStage&) = delete;
  FilterStage& operator=(const FilterStage&) = delete;

  // Off: bytes go to the encoder unchanged and no definition is written.
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  bool Enabled() const { return enabled_; }

  // Starts an entry in the encoder too. entrySize may be UINT64_MAX when it
  // is not known; it only limits how far a header's sizes are believed.
  void StartEntry(bool solid, uint64_t entrySize);
  void Write(const uint8_t* data, size_t size);
  // Filters and codes the rest, then ends the entry in the encoder.
  void FinishEntry();

  // The filters of the current entry (valid after FinishEntry until the next
  // StartEntry).
  const Usage& EntryUsage() const { return usage_; }
  // Every block filtered in the current entry, in order.
  const std::vector<FilterBlock>& EntryBlocks() const { return blocks_; }

 private:
  void Process(bool final);
  // Sends `length` bytes at the front of the buffer as one block.
  void Emit(const FilterBlock& block);
  const std::vector<uint8_t>& Bytecode(StandardFilter type);

  EntryCoder* encoder_;
  bool enabled_ = true;
  FilterDefinitionWriter definitions_;
  std::vector<uint8_t> bytecodes_[8];
  std::vector<uint8_t> buffer_;     // bytes not yet sent, from entry offset position_
  size_t consumed_ = 0;             // bytes at the front of buffer_ already sent
  uint64_t position_ = 0;           // entry offset of buffer_[consumed_]
  uint64_t entrySize_ = 0;
  bool layoutKnown_ = false;
  EntryLayout layout_;
  std::vector<uint8_t> scratch_;
  Usage usage_;
  std::vector<FilterBlock> blocks_;
};
