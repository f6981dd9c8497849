// The carry-less range decoder of PPM blocks.
//
// The encoder never propagates a carry into bytes it has written: whenever
// the range would straddle a byte boundary of `low` it is cut down to what
// is left below that boundary. The decoder mirrors every step on its own
// copy of low and range, so that code - low is the position inside the
// current range. All arithmetic is unsigned 32-bit.
//
// The byte source is a template parameter providing uint8_t NextByte(): the
// LZ decoder's input buffer (with its refill rule) in the archive decoder, a
// memory buffer in the tests.
#pragma once

#include "support/types.h"

// Normalisation shifts a byte in while low and low + range differ only
// below RANGE_TOP, or while the range is below RANGE_BOTTOM.
constexpr uint32_t RANGE_TOP = 1 << 24;
constexpr uint32_t RANGE_BOTTOM = 1 << 15;

template <class Source>
class RangeDecoder {
 public:
  explicit RangeDecoder(Source* byteSource) : source(byteSource) {}

  void Start() {
    low = 0;
    range = 0xFFFFFFFF;
    code = 0;
    for (int i = 0; i < 4; i++) code = code << 8 | source->NextByte();
  }
  // The position inside a range divided into `total` parts. At least total
  // when the data is inconsistent, including a range too narrow to divide.
  uint32_t GetCount(uint32_t total) {
    range /= total;
    if (INPUT_DAMAGED(range == 0)) return total;
    return (code - low) / range;
  }
  uint32_t GetCount14() {
    range >>= 14;
    return (code - low) / range;
  }
  // Narrows the range to the parts [lowCount, highCount).
  void Consume(uint32_t lowCount, uint32_t highCount) {
    low += range * lowCount;
    range *= highCount - lowCount;
  }
  // A symbol of probability bound / 2^14: true when it was coded.
  bool DecodeBinary(uint32_t bound) {
    if (GetCount14() < bound) {
      Consume(0, bound);
      return true;
    }
    Consume(bound, 1 << 14);
    return false;
  }
  void Normalise() {
    for (;;) {
      if ((low ^ (low + range)) >= RANGE_TOP) {
        if (range >= RANGE_BOTTOM) return;
        range = (0 - low) & (RANGE_BOTTOM - 1);
      }
      code = code << 8 | source->NextByte();
      range <<= 8;
      low <<= 8;
    }
  }

  Source* source;
  uint32_t low = 0;
  uint32_t code = 0;
  uint32_t range = 0;
};
