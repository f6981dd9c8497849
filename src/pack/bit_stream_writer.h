// Bit-level output of the LZ encoder: fields go out most significant bit
// first, and a field that spans bytes puts its high bits in the earlier byte,
// which is the order the decoder's bit reader takes them in.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

class BitStreamWriter {
 public:
  // Appends the low `count` bits of value (count 0..32).
  void WriteBits(uint32_t value, int count) {
    if (count == 0) return;
    accumulator_ = (accumulator_ << count) | (value & (0xFFFFFFFFu >> (32 - count)));
    pending_ += count;
    if (pending_ >= 32) Drain();
  }
  // Pads with zero bits up to the next byte boundary.
  void AlignToByte();
  // Bits written since construction or the last TakeBytes.
  uint64_t BitCount() const { return static_cast<uint64_t>(bytes_.size()) * 8 + pending_; }
  // The whole bytes written so far; the bits of an unfinished byte stay.
  std::vector<uint8_t>& Bytes() {
    Drain();
    return bytes_;
  }
  // Hands over the whole bytes and keeps the unfinished one.
  void TakeBytes(std::vector<uint8_t>* out);
  void Clear();

 private:
  void Drain();

  std::vector<uint8_t> bytes_;
  uint64_t accumulator_ = 0;  // the last `pending_` bits written, in its low bits
  int pending_ = 0;           // bits in accumulator_ not yet in bytes_, below 40
};
