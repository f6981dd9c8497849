// Bit-level output of the LZ encoder: fields go out most significant bit
// first, and a field that spans bytes puts its high bits in the earlier byte,
// which is the order the decoder's bit reader takes them in.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

class BitStreamWriter {
 public:
  // Appends the low `count` bits of value (count 0..32).
  void WriteBits(uint32_t value, int count) {
    accumulator_ = (accumulator_ << count) | (value & ((uint64_t{1} << count) - 1));
    pending_ += count;
    if (pending_ >= 32) {
      pending_ -= 32;
      if (used_ + 4 > bytes_.size()) Grow();
      uint32_t word = __builtin_bswap32(static_cast<uint32_t>(accumulator_ >> pending_));
      memcpy(bytes_.data() + used_, &word, 4);
      used_ += 4;
    }
  }
  // Pads with zero bits up to the next byte boundary.
  void AlignToByte();
  // Bits written since construction or the last TakeBytes.
  uint64_t BitCount() const { return static_cast<uint64_t>(used_) * 8 + static_cast<uint64_t>(pending_); }
  // The whole bytes written so far; the bits of an unfinished byte stay.
  const std::vector<uint8_t>& Bytes();
  // Hands over the whole bytes and keeps the unfinished one.
  void TakeBytes(std::vector<uint8_t>* out);
  void Clear();

 private:
  void Drain();  // moves whole bytes out of the accumulator
  void Grow();

  std::vector<uint8_t> bytes_;  // the first used_ bytes are written
  size_t used_ = 0;
  uint64_t accumulator_ = 0;  // the last `pending_` bits written, in its low bits
  int pending_ = 0;           // bits in the accumulator not yet in bytes_, below 32
};
