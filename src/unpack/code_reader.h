// The reader of filter bytecode and of filter definition bodies: bits most
// significant first from a byte array, with bytes past its end read as 0, so
// that a field cut off by the end decodes the same way every time and nothing
// is ever read outside the array.
#pragma once

#include "support/types.h"

class CodeReader {
 public:
  CodeReader(const uint8_t* data, uint32_t size) : data_(data), size_(size) {}

  // The next 16 bits, without consuming them.
  uint32_t PeekBits() const {
    uint32_t at = position_ >> 3;
    uint32_t v;
    if (at + 2 < size_) {
      v = static_cast<uint32_t>(data_[at]) << 16 | static_cast<uint32_t>(data_[at + 1]) << 8 | data_[at + 2];
    } else {
      v = 0;
      for (uint32_t i = at; i < at + 3; i++) v = v << 8 | (i < size_ ? data_[i] : 0u);
    }
    return (v >> (8 - (position_ & 7))) & 0xFFFF;
  }
  void SkipBits(uint32_t n) {
    // A field cut off by the end may skip past it; a bounded position cannot
    // overflow, whatever a hostile stream asks for.
    if (position_ < (size_ + 64) * 8) position_ += n;
  }
  uint8_t ReadByte() {
    uint8_t b = static_cast<uint8_t>(PeekBits() >> 8);
    SkipBits(8);
    return b;
  }
  // A number of the filter coding: two bits choose 4, 8 (or a negative 8-bit
  // value), 16 or 32 bits.
  uint32_t ReadNumber();
  // The next bit lies past the data.
  bool AtEnd() const { return (position_ >> 3) >= size_; }

 private:
  const uint8_t* data_;
  uint32_t size_;
  uint32_t position_ = 0;  // in bits
};
