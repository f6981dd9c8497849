// Turns parsed tokens into LZ blocks: chooses where blocks start (new
// Huffman tables where the statistics change), builds length-limited codes,
// writes each block header with its lengths coded against the previous
// tables, and then the symbols and their extra bits.
//
// It mirrors the decoder's table state across blocks and across the entries
// of a solid stream: the previous code lengths, whether tables are in force
// (an entry that ended with "keep tables" lets the next one go on without a
// header), and the last low-distance value.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "pack/bit_stream_writer.h"
#include "pack/lz_symbols.h"
#include "unpack/lz_format.h"
#include "pack/lz_token.h"

class BlockWriter {
 public:
  struct Options {
    // Tokens per statistics chunk when looking for block boundaries; 0 writes
    // each call's tokens as one block.
    size_t splitChunk = 0;
    // Weigh block boundaries with real code and header sizes rather than
    // the entropy estimate: slower, and better.
    bool exactSplit = false;
    // The largest block; longer runs of tokens are cut. A block kept back
    // for the next call is counted again then, so this also bounds that work.
    size_t maxBlockTokens = 1 << 18;
  };

  BlockWriter();
  void Configure(const Options& options) { options_ = options; }
  // A new independent stream: no tables in force, previous lengths zero.
  void Reset();

  // Writes tokens as blocks and returns how many were written. Unless `final`,
  // the last block may be kept back (not counted) so that it can grow with
  // the tokens that follow; the tokens not written must begin the next call,
  // unchanged, unless Reset comes first. filterBytes holds the definitions of TOKEN_FILTER,
  // each preceded by its size (32 bits, little-endian).
  size_t Write(const LzToken* tokens, size_t count, const uint8_t* filterBytes, bool final,
               BitStreamWriter* out);
  // Ends the entry after everything written; tables stay in force for the
  // next entry of a solid stream. Leaves the output at a byte boundary.
  void EndEntry(BitStreamWriter* out);
  // Ends the block in force (if any) so that the decoder reads a block
  // header next, of either kind. Leaves the output at a byte boundary.
  void EndBlock(BitStreamWriter* out);

  // Code lengths in force (the decoder's previous lengths), for tests.
  const uint8_t* Lengths() const { return lengths_; }

 private:
  struct Block {
    size_t begin;
    size_t end;
    bool counted;        // counts holds the block's symbols (low values as plain values)
    LzHistogram counts;
  };
  // The whole chunks at the start of the last block and their counts: when
  // that block is kept back, its chunks come out the same way next time.
  struct Tail {
    size_t begin;  // the last block's first token
    size_t end;    // the end of its last whole chunk
    LzHistogram counts;
    double bits;
  };
  void SplitBlocks(const LzToken* tokens, size_t count, std::vector<Block>* blocks, Tail* tail);
  void WriteBlock(const LzToken* tokens, size_t count, const LzHistogram* counted, const uint8_t* filterBytes,
                  BitStreamWriter* out);
  void WriteHeader(const uint8_t* lengths, BitStreamWriter* out);
  void WriteSymbols(const LzToken* tokens, size_t count, const uint8_t* lowCodes,
                    const uint8_t* filterBytes, BitStreamWriter* out);

  Options options_;
  bool tablesInForce_ = false;       // the decoder would decode symbols with lengths_ now
  uint8_t lengths_[lz::TABLE_SYMBOLS];  // current code lengths (the decoder's prevLengths)
  uint16_t codes_[lz::TABLE_SYMBOLS];
  uint32_t lastLowDist_ = 0;
  // The counted whole chunks of the block kept back by the last Write (tail
  // with `begin` 0), so that the next Write does not count them again;
  // tail.end 0 when there are none.
  Tail kept_;
  std::vector<uint8_t> lows_;      // per far match of a block: its low four bits
  std::vector<uint8_t> lowCodes_;  // per far match: the symbol sent, or 0xFF for none; with new tables
  std::vector<uint8_t> oldLowCodes_;  // the same with the tables in force
};
