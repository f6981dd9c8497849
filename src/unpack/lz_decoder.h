// Decoder of the compressed data of unpack versions 29 and 36: LZ blocks with
// Huffman-coded literals, matches and repeat codes over a 4 MB circular window,
// and (as the decoder's other mode) PPM blocks.
#pragma once

#include "unpack/bit_reader.h"
#include "unpack/filters.h"
#include "unpack/huffman_table.h"
#include "unpack/lz_format.h"
#include "unpack/ppm_model.h"
#include "unpack/range_decoder.h"
#include "unpack/unpack_io.h"
#include "unpack/window_output.h"

// What the blocks of a stream are decoded with; a block header switches.
enum class BlockMode : uint8_t { Lz, Ppm };

class LzDecoder {
 public:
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

  // Decodes one entry of `unpackedSize` bytes into the pipe; the caller judges
  // success by the pipe's CRC and counters. Versions other than 29 and 36
  // decode nothing.
  void DecodeEntry(int version, bool solid, int64_t unpackedSize);

  // Bit t set when a standard filter of type t was defined since the last
  // clearing, bit 0 for any other program (DescribeFilterTypes names them).
  uint32_t FilterTypesUsed() const { return filters.usedTypes; }
  // Whether a PPM block header was read since the last clearing; the
  // model's order and memory are those in force after it.
  bool PpmUsed() const { return ppmUsed; }
  const PpmModel& Ppm() const { return ppm; }
  void ClearUsage() {
    filters.usedTypes = 0;
    ppmUsed = false;
  }

 private:
  friend struct LzDecoderProbe;  // tests look at the state between entries

  // What a run of decoding steps ended with.
  enum class Outcome : uint8_t {
    Continue,    // go on
    ModeChanged, // a block header switched between LZ and PPM
    Stop,        // the entry ends (normally or on damage): final flush
    Overrun,     // more output than the entry's size, or the filters' steps ran out: end without the final flush
  };

  void ResetState(bool solid);
  bool RefillInput();
  // The checks before each step: wrap the write position, refill the input,
  // flush a nearly full window.
  Outcome PrepareStep();
  // The limits of the LZ fast loop, as offsets from the window and the
  // input buffer (lz_decoder.cpp).
  uint32_t FastOutputRoom() const;
  int32_t FastInputEnd() const;
  void Flush();

  bool ReadCodeTables();
  void BuildStepTables();
  bool ReadBlockEnd();
  bool ReadFilterFromLz();
  Outcome DecodeLzBlock();
  // PPM blocks (the model's block header, then model bytes with the escape
  // codes) and filter definitions coded through the model.
  bool StartPpmBlock();
  Outcome DecodePpmBlock();
  bool ReadFilterFromPpm();
  // The model reads its bytes straight from the input buffer.
  uint8_t NextPpmByte();
  struct PpmInput {
    LzDecoder* decoder;
    uint8_t NextByte() { return decoder->NextPpmByte(); }
  };

  uint8_t* const window;  // lz::WINDOW_SIZE bytes
  UnpackIO* const pipe;
  WindowOutput output{window, pipe};
  BitReader input;
  int32_t readLimit = 0;  // valid bytes in the input buffer
  int32_t safeLimit = 0;  // readLimit - INPUT_MARGIN: a step starting up to here needs no refill
  uint32_t writePos = 0;    // window position of the next decoded byte
  uint32_t flushedPos = 0;  // bytes before it (back to writePos) have reached the output
  BlockMode blockMode = BlockMode::Lz;
  bool tablesValid = false;  // a solid entry may start without reading tables
  int ppmEscape = 2;         // the PPM blocks' escape byte
  bool ppmUsed = false;
  FilterState filters;       // filter programs and pending filter blocks
  PpmModel ppm;              // statistics of the PPM blocks, kept across blocks and solid entries
  PpmInput ppmInput{this};
  RangeDecoder<PpmInput> ppmCoder{&ppmInput};  // started by every PPM block header

  // LZ state: the Huffman tables, the lengths they were built from, and the
  // recent matches.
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
  uint8_t prevLengths[lz::TABLE_SYMBOLS] = {};  // new code lengths are coded against these
  uint32_t repDist[4] = {};  // most recent match distances, newest first
  uint32_t lastMatchDistance = 0;
  uint32_t lastMatchLength = 0;
  uint32_t lastLowDist = 0;
  int lowDistRepeat = 0;  // distances still to reuse lastLowDist without a symbol
};
