// Byte sources and range coders for driving the PPM model in tests.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

// Bytes from memory; past the end it gives zeros and keeps counting, so
// that a test can tell how far a decoder read.
struct MemorySource {
  explicit MemorySource(const std::vector<uint8_t>& bytes) : data(bytes.data()), size(bytes.size()) {}
  MemorySource(const uint8_t* bytes, size_t n) : data(bytes), size(n) {}
  uint8_t NextByte() {
    uint8_t b = pos < size ? data[pos] : 0;
    pos++;
    return b;
  }
  const uint8_t* data;
  size_t size;
  size_t pos = 0;
};

// The range decoder of PPMd streams in 7z archives, written from the 7z
// format's description: the stream starts with a zero byte and four code
// bytes; code is kept relative to the range's bottom; bytes come in while
// the range is below 2^24; a binary context's escape takes the rest of the
// range above the bound.
class SevenZipRangeDecoder {
 public:
  explicit SevenZipRangeDecoder(MemorySource* input) : source(input) {}
  // False when the stream does not start like one of its streams.
  bool Start() {
    range = 0xFFFFFFFF;
    code = 0;
    if (source->NextByte() != 0) return false;
    for (int i = 0; i < 4; i++) code = code << 8 | source->NextByte();
    return code < range;
  }
  uint32_t GetCount(uint32_t total) {
    range /= total;
    return code / range;
  }
  void Consume(uint32_t lowCount, uint32_t highCount) {
    code -= lowCount * range;
    range *= highCount - lowCount;
  }
  bool DecodeBinary(uint32_t bound) {
    uint32_t split = (range >> 14) * bound;
    if (code < split) {
      range = split;
      return true;
    }
    code -= split;
    range -= split;
    return false;
  }
  void Normalise() {
    while (range < (1u << 24)) {
      code = code << 8 | source->NextByte();
      range <<= 8;
    }
  }

  MemorySource* source;
  uint32_t range = 0;
  uint32_t code = 0;
};
