#include "unpack/huffman_table.h"

#include "support/memory.h"

HuffmanTable::HuffmanTable(int bits) {
  lookupBits = bits < 1 ? 1 : bits > MAX_LOOKUP_BITS ? MAX_LOOKUP_BITS : bits;
  FillBytes(symbols, 0, sizeof(symbols));
  BuildFromLengths(nullptr, 0);
}

void HuffmanTable::BuildFromLengths(const uint8_t* lengths, int count) {
  if (count > MAX_SYMBOLS) count = MAX_SYMBOLS;
  uint32_t lengthCount[MAX_CODE_LENGTH + 1] = {};
  for (int s = 0; s < count; s++) {
    symbols[s] = 0;
    lengthCount[lengths[s] & 15]++;
  }
  lengthCount[0] = 0;
  limits[0] = 0;
  firstIndex[0] = 0;
  uint32_t code = 0;
  for (int length = 1; length <= MAX_CODE_LENGTH; length++) {
    code = 2 * (code + lengthCount[length]);
    uint32_t limit = code << (15 - length);
    limits[length] = limit > 0xFFFF ? 0xFFFF : limit;
    firstIndex[length] = firstIndex[length - 1] + lengthCount[length - 1];
  }
  uint32_t cursor[MAX_CODE_LENGTH + 1];
  for (int length = 0; length <= MAX_CODE_LENGTH; length++) cursor[length] = firstIndex[length];
  for (int s = 0; s < count; s++) {
    int length = lengths[s] & 15;
    if (length != 0) symbols[cursor[length]++] = static_cast<uint32_t>(s);
  }
  symbolCount = static_cast<uint32_t>(count);

  // The code length of a field is the L with limits[L - 1] <= field < limits[L]
  // (the limits never decrease). Every limit is a multiple of 2^(16 - L) (the
  // doubled code shifted left by 15 - L), so for L <= lookupBits each such
  // range is a run of whole lookup entries, and within one entry the symbol
  // index does not change. A clamped limit (0xFFFF) stands for 0x10000: every
  // field with its lowest bit ignored lies below it.
  const uint32_t shift = static_cast<uint32_t>(16 - lookupBits);
  uint32_t prefix = 0;
  for (int length = 1; length <= lookupBits; length++) {
    uint32_t low = limits[length - 1];
    uint32_t high = limits[length] == 0xFFFF ? 0x10000 : limits[length];
    uint32_t end = high >> shift;
    // The entries of one code: a run up to the next multiple of its size.
    uint32_t run = 1u << (lookupBits - length);
    while (prefix < end) {
      uint32_t i = firstIndex[length] + (((prefix << shift) - low) >> (16 - length));
      if (i >= symbolCount) i = 0;
      uint16_t entry = static_cast<uint16_t>(symbols[i] << 4 | static_cast<uint32_t>(length));
      uint32_t runEnd = (prefix | (run - 1)) + 1;
      if (runEnd > end) runEnd = end;
      for (; prefix < runEnd; prefix++) lookup[prefix] = entry;
    }
  }
  for (; prefix < (1u << lookupBits); prefix++) lookup[prefix] = 0;
}

uint32_t HuffmanTable::DecodeLongCode(uint32_t field) const {
  uint32_t f = field & 0xFFFE;
  int length = lookupBits + 1;
  while (length < MAX_CODE_LENGTH && f >= limits[length]) length++;
  uint32_t i = firstIndex[length] + ((f - limits[length - 1]) >> (16 - length));
  if (i >= symbolCount) i = 0;
  return symbols[i] << 4 | static_cast<uint32_t>(length);
}
