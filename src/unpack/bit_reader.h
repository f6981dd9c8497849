// The bit-level input of every decoder: a fixed buffer of packed bytes read
// most significant bit first. The owner fills the buffer and keeps count of
// the valid bytes; the reader itself knows nothing of that count.
#pragma once

#include "support/types.h"

class BitReader {
 public:
  static constexpr int BUFFER_SIZE = 32768;
  // Zero bytes after the buffer. A wide read by a decoder may touch them, and
  // PeekBits reads zeros there instead of leaving the allocation; no data is
  // ever stored in them. 64 covers the widest step of any decoder (the LZ
  // decoder's fast loop reads at most 24 bytes past its input limit).
  static constexpr int BUFFER_SLACK = 64;

  BitReader();
  ~BitReader();
  BitReader(const BitReader&) = delete;
  BitReader& operator=(const BitReader&) = delete;

  // The next 16 bits, without consuming them.
  uint32_t PeekBits() const {
    if (INPUT_DAMAGED(static_cast<uint32_t>(bytePos) > BUFFER_SIZE + BUFFER_SLACK - 3)) return 0;
    const uint8_t* p = buffer + bytePos;
    uint32_t v = static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
    return (v >> (8 - bitPos)) & 0xFFFF;
  }
  void SkipBits(int n) {
    bytePos += (bitPos + n) >> 3;
    bitPos = (bitPos + n) & 7;
  }
  void AlignToByte() { SkipBits((8 - bitPos) & 7); }
  // Copies up to BUFFER_SIZE bytes of new data in and starts reading them.
  void ResetOnto(const uint8_t* data, int size);

  uint8_t* buffer;  // BUFFER_SIZE bytes, then BUFFER_SLACK zero bytes
  int32_t bytePos;  // byte that holds the next unread bit
  int bitPos;       // bits of that byte already consumed, from its top bit
};
