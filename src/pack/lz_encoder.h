// The LZ compressor of `quv a -m1` .. `-m5`.
//
// It produces the stream the LZ decoder reads: blocks of Huffman-coded
// literals and matches into a 4 MB window, with new tables where the
// statistics change. Input is streamed: Write may be called any number of
// times per entry, and only the window and a few megabytes of lookahead are
// held, so entries of any size can be packed.
//
// Use:
//   LzEncoder encoder(level);                  // 1 fastest .. 5 strongest
//   encoder.SetSink([&](const uint8_t* p, size_t n) { ... });
//   for each entry:
//     encoder.StartEntry(solid);               // solid: continue the previous entry's state
//     encoder.Write(data, size); ...
//     encoder.FinishEntry();                   // the entry's packed bytes are complete
//
// Every packed byte of an entry is passed to the sink before FinishEntry
// returns; the sink may also be called during Write. In a solid stream the
// encoder keeps exactly what the decoder keeps from one entry to the next (the
// window, the repeat distances and last match, the code lengths and whether
// tables stay in force, the last low-distance value), so the entries must be
// decoded in the order they were written.
//
// Filters: EmitFilterDefinition(bytes, size) places a filter definition
// (symbol 257 followed by `bytes`, each sent as an 8-bit field) in the stream
// at the current input position: everything written before the call is coded
// before it, everything after follows it. `bytes` is the complete definition
// as the decoder reads it (flag byte, body length, body). A block start coded
// in it is relative to the position where the decoder meets the definition,
// which is the total of bytes written to the stream so far (since the last
// non-solid StartEntry). The encoder neither checks nor interprets it. The
// data given to Write must already be transformed the way the filter undoes.
//
// Parsing, the costly part, goes piece by piece (lz_pieces.h), on the
// thread that calls or on `threads` workers; the same input and level always
// give the same bytes, whatever the number of threads.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include <functional>

#include "pack/bit_stream_writer.h"
#include "pack/block_writer.h"
#include "pack/entry_coder.h"
#include "pack/lz_pieces.h"
#include "pack/lz_token.h"

class LzEncoder : public EntryCoder {
 public:
  static constexpr int MIN_LEVEL = 1;
  static constexpr int MAX_LEVEL = 5;

  // Levels outside 1..5 are clamped.
  explicit LzEncoder(int level, int threads = 1);
  LzEncoder(const LzEncoder&) = delete;
  LzEncoder& operator=(const LzEncoder&) = delete;

  // Begins an entry. A non-solid entry starts from a clean state, as the
  // decoder does; a solid one continues the previous entry's.
  void StartEntry(bool solid) override;
  void Write(const uint8_t* data, size_t size) override;
  void EmitFilterDefinition(const uint8_t* bytes, size_t size) override;
  // Codes the rest of the entry, ends it and delivers the last bytes.
  void FinishEntry() override;

  // Switching to and from PPM blocks within a solid stream. EndBlock codes
  // everything written so far and ends the LZ block so that the decoder
  // reads a new block header next, which another coder writes. After such
  // blocks, a solid entry starts with StartAfterOtherBlocks in place of
  // StartEntry: the decoder's LZ state is as this encoder left it, but its
  // window holds bytes this encoder never saw, so no match reaches back
  // before this point.
  void EndBlock();
  void StartAfterOtherBlocks();

  int Level() const { return level_; }
  // Called every few milliseconds while waiting for the worker threads.
  void SetPoll(std::function<void()> poll) { pieces_.SetPoll(std::move(poll)); }

 private:
  // Codes the tokens parsed so far, or with `all` everything written.
  void Code(bool all);
  void FlushTokens(bool final);
  void Deliver();

  int level_;
  size_t flushTokens_;
  LzPieces pieces_;
  BlockWriter writer_;
  BitStreamWriter bits_;
  std::vector<LzToken> tokens_;
  // The filter definitions of the tokens not yet coded; emptied when all
  // tokens are.
  std::vector<uint8_t> filterBytes_;
  std::vector<uint8_t> out_;
};
