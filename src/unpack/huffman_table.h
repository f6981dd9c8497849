// Decoding table of a canonical prefix code with codes of 1 to 15 bits.
//
// Besides the limits of the canonical code, the table keeps a first-level
// lookup of QUICK_BITS bits: one entry per bit prefix that gives the symbol
// and its code length at once for every code of up to QUICK_BITS bits. Only
// longer codes walk the limits. For damaged length lists (over-subscribed or
// incomplete) both paths give exactly what the walk over the limits gives.
#pragma once

#include "unpack/bit_reader.h"

class HuffmanTable {
 public:
  static constexpr int MAX_SYMBOLS = 299;  // the largest alphabet, the LZ main one
  static constexpr int MAX_CODE_LENGTH = 15;
  static constexpr int QUICK_BITS = 10;

  HuffmanTable();

  // lengths: one byte per symbol 0 to count - 1, taken modulo 16; count is at
  // most MAX_SYMBOLS. No list is rejected.
  void BuildFromLengths(const uint8_t* lengths, int count);
  // Decodes one symbol and consumes its code.
  uint32_t DecodeSymbol(BitReader& reader) const {
    uint32_t entry = DecodeField(reader.PeekBits());
    reader.SkipBits(static_cast<int>(entry & 15));
    return entry >> 4;
  }
  // Decodes from the next 16 input bits, most significant first. Returns the
  // symbol shifted left by 4, ORed with the code length (1 to 15).
  uint32_t DecodeField(uint32_t field) const {
    uint32_t entry = quick[field >> (16 - QUICK_BITS)];
    if (entry != 0) return entry;
    return DecodeLongCode(field);
  }

  uint32_t symbolCount;
  // limits[L]: first code longer than L bits, left-aligned to 16 bits and
  // clamped to 0xFFFF; never decreasing with L.
  uint32_t limits[MAX_CODE_LENGTH + 1];
  uint32_t firstIndex[MAX_CODE_LENGTH + 1];  // index in symbols of the first L-bit code
  uint32_t symbols[MAX_SYMBOLS];             // by code length, then by value
  // By the top QUICK_BITS input bits: symbol << 4 | length, or 0 when the
  // code there is longer than QUICK_BITS.
  uint16_t quick[1 << QUICK_BITS];

 private:
  uint32_t DecodeLongCode(uint32_t field) const;
};
