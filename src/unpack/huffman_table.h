// Decoding table of a canonical prefix code with codes of 1 to 15 bits.
//
// Besides the limits of the canonical code, the table keeps a first-level
// lookup of `lookupBits` bits: one entry per bit prefix that gives the symbol
// and its code length at once for every code of up to that many bits. Only
// longer codes walk the limits. For damaged length lists (over-subscribed or
// incomplete) both paths give exactly what the walk over the limits gives.
// Each table chooses its width: a wider lookup leaves fewer codes to the walk
// but costs more to build and more cache. The LZ decoder derives its own step
// tables from the lookup; it relies on each code of up to lookupBits bits
// filling one aligned run of entries, in code order, and on the entries of
// longer codes (0) coming after all of those.
#pragma once

#include "unpack/bit_reader.h"

class HuffmanTable {
 public:
  static constexpr int MAX_SYMBOLS = 299;  // the largest alphabet, the LZ main one
  static constexpr int MAX_CODE_LENGTH = 15;
  static constexpr int MAX_LOOKUP_BITS = 12;
  static constexpr int DEFAULT_LOOKUP_BITS = 10;

  explicit HuffmanTable(int bits = DEFAULT_LOOKUP_BITS);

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
    uint32_t entry = lookup[field >> (16 - lookupBits)];
    if (entry != 0) return entry;
    return DecodeLongCode(field);
  }
  // The same for a code known to be longer than lookupBits.
  uint32_t DecodeLongCode(uint32_t field) const;

  uint32_t symbolCount;
  // limits[L]: first code longer than L bits, left-aligned to 16 bits and
  // clamped to 0xFFFF; never decreasing with L.
  uint32_t limits[MAX_CODE_LENGTH + 1];
  uint32_t firstIndex[MAX_CODE_LENGTH + 1];  // index in symbols of the first L-bit code
  uint32_t symbols[MAX_SYMBOLS];             // by code length, then by value
  int lookupBits;                            // 1 to MAX_LOOKUP_BITS
  // By the top lookupBits input bits: symbol << 4 | length, or 0 when the
  // code there is longer than lookupBits.
  uint16_t lookup[1 << MAX_LOOKUP_BITS];
};
