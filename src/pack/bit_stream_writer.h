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
    if (used_ + 4 > bytes_.size()) Grow();
    uint8_t* next = bytes_.data() + used_;
    Put(value & static_cast<uint32_t>((uint64_t{1} << count) - 1), count, &accumulator_, &pending_, &next);
    used_ = static_cast<size_t>(next - bytes_.data());
  }

  // Many fields at full speed, for a caller that knows how many bytes they
  // take at most. The run works on a copy of the writer's state that the
  // compiler can keep in registers: through the writer, every store into the
  // byte buffer might alias the writer's own members and force them to be
  // reloaded. The writer must not be used while a run is alive; it takes
  // the state back when the run ends.
  class Run {
   public:
    // Inline, so that the run's address never escapes and its state can live in registers.
    Run(BitStreamWriter* owner, size_t maxBytes)
        : owner_(owner), accumulator_(owner->accumulator_), pending_(owner->pending_) {
      owner->MakeRoom(maxBytes);
      next_ = owner->bytes_.data() + owner->used_;
    }
    ~Run() {
      owner_->used_ = static_cast<size_t>(next_ - owner_->bytes_.data());
      owner_->accumulator_ = accumulator_;
      owner_->pending_ = pending_;
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;
    // Unlike the writer's, value must fit in count bits: no mask is applied.
    void WriteBits(uint32_t value, int count) { Put(value, count, &accumulator_, &pending_, &next_); }

   private:
    BitStreamWriter* owner_;
    uint8_t* next_;
    uint64_t accumulator_;
    int pending_;
  };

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
  // Shifts a field (value below 2^count) into the accumulator; each full 32
  // bits go out at *next, which must have room for them.
  static void Put(uint32_t value, int count, uint64_t* accumulator, int* pending, uint8_t** next) {
    *accumulator = (*accumulator << count) | value;
    *pending += count;
    if (*pending >= 32) {
      *pending -= 32;
      uint32_t word = __builtin_bswap32(static_cast<uint32_t>(*accumulator >> *pending));
      memcpy(*next, &word, 4);
      *next += 4;
    }
  }
  void Drain();  // moves whole bytes out of the accumulator
  void Grow();
  void MakeRoom(size_t bytes);  // for `bytes` more bytes of fields

  std::vector<uint8_t> bytes_;  // the first used_ bytes are written
  size_t used_ = 0;
  uint64_t accumulator_ = 0;  // the last `pending_` bits written, in its low bits
  int pending_ = 0;           // bits in the accumulator not yet in bytes_, below 32
};
