// Decoder of the compressed data of unpack versions 29 and 36: LZ blocks with
// Huffman-coded literals, matches and repeat codes over a 4 MB circular window.
#pragma once

#include "unpack/bit_reader.h"
#include "unpack/filters.h"
#include "unpack/huffman_table.h"
#include "unpack/unpack_io.h"

enum class BlockMode : uint8_t { Lz, Ppm };

class LzDecoder {
 public:
  static constexpr uint32_t WINDOW_SIZE = 0x400000;
  static constexpr uint32_t WINDOW_MASK = WINDOW_SIZE - 1;
  static constexpr int MAIN_SYMBOLS = 299;
  static constexpr int DIST_SYMBOLS = 60;
  static constexpr int LOW_DIST_SYMBOLS = 17;
  static constexpr int REP_LEN_SYMBOLS = 28;
  static constexpr int LENGTHS_SYMBOLS = 20;
  static constexpr int TABLE_LENGTHS = MAIN_SYMBOLS + DIST_SYMBOLS + LOW_DIST_SYMBOLS + REP_LEN_SYMBOLS;
  // Widths of the first-level lookups: wide enough that codes walking the
  // limits are rare in real streams, narrow enough to stay in the L1 cache.
  static constexpr int MAIN_LOOKUP_BITS = 12;
  static constexpr int DIST_LOOKUP_BITS = 10;
  static constexpr int SMALL_LOOKUP_BITS = 8;  // low distances, repeat lengths, code lengths

  // Allocates the window and the input buffer (ending the run when memory is
  // short) and starts from a full reset.
  explicit LzDecoder(UnpackIO* pipe);
  ~LzDecoder();
  LzDecoder(const LzDecoder&) = delete;
  LzDecoder& operator=(const LzDecoder&) = delete;

  // Decodes one entry into the pipe. The caller sets outputLimit first and
  // judges success by the pipe's CRC and counters. Versions other than 29
  // and 36 decode nothing.
  void DecodeEntry(int version, bool solid);

  // Also used by the readers of PPM blocks and filter definitions.
  bool RefillInput();
  void CopyMatch(uint32_t length, uint32_t distance);
  void Flush();
  void WriteArea(uint32_t start, uint32_t end);
  void WriteOutput(const uint8_t* bytes, uint32_t count);

  BitReader input;
  UnpackIO* pipe;
  int ppmEscape;
  FilterState filters;  // filter programs and pending filter blocks
  bool tablesValid;  // a solid entry may start without reading tables
  HuffmanTable mainTable{MAIN_LOOKUP_BITS};
  HuffmanTable distTable{DIST_LOOKUP_BITS};
  HuffmanTable lowDistTable{SMALL_LOOKUP_BITS};
  HuffmanTable repLenTable{SMALL_LOOKUP_BITS};
  HuffmanTable lengthsTable{SMALL_LOOKUP_BITS};
  // Step tables derived from the lookups of mainTable, distTable and
  // repLenTable (lz_decoder.cpp describes their entries): what each prefix
  // of the input decodes to, with every bit it consumes.
  uint32_t mainSteps[1 << MAIN_LOOKUP_BITS];
  uint64_t distSteps[1 << DIST_LOOKUP_BITS];
  uint32_t repLenSteps[1 << SMALL_LOOKUP_BITS];
  uint32_t repDist[4];  // most recent match distances, newest first
  uint32_t lastMatchDistance;
  uint32_t lastMatchLength;
  uint32_t writePos;    // window position of the next decoded byte
  uint32_t flushedPos;  // bytes before it (back to writePos) have reached the pipe
  int32_t readLimit;    // valid bytes in the input buffer
  int32_t safeLimit;    // readLimit - INPUT_MARGIN: a step starting up to here needs no refill
  uint8_t prevLengths[TABLE_LENGTHS];  // new code lengths are coded against these
  BlockMode blockMode;
  uint8_t* window;
  int64_t outputLimit;  // the entry's unpacked size
  int64_t outputDone;   // bytes of this entry counted as written
  uint32_t lastLowDist;
  int lowDistRepeat;  // distances still to reuse lastLowDist without a symbol

 private:
  // What a run of decoding steps ended with.
  enum class Outcome : uint8_t {
    Continue,    // go on
    ModeChanged, // a block header switched between LZ and PPM
    Stop,        // the entry ends (normally or on damage): final flush
    Overrun,     // more output than the entry's size: end without the final flush
  };

  void ResetState(bool solid);
  void BuildStepTables();
  bool ReadCodeTables();
  bool ReadBlockEnd();
  bool ReadFilterFromLz();
  Outcome PrepareStep();
  Outcome DecodeLzBlock();
};
