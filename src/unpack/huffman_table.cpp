#include "unpack/huffman_table.h"

#include "support/memory.h"

HuffmanTable::HuffmanTable() {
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
  // (the limits never decrease), so for L <= QUICK_BITS each such range is a
  // run of whole quick entries. A clamped limit (0xFFFF) stands for 0x10000:
  // every field with its lowest bit ignored lies below it.
  constexpr uint32_t QUICK_SHIFT = 16 - QUICK_BITS;
  uint32_t prefix = 0;
  for (int length = 1; length <= QUICK_BITS; length++) {
    uint32_t low = limits[length - 1];
    uint32_t high = limits[length] == 0xFFFF ? 0x10000 : limits[length];
    uint32_t end = high >> QUICK_SHIFT;
    for (; prefix < end; prefix++) {
      uint32_t i = firstIndex[length] + (((prefix << QUICK_SHIFT) - low) >> (16 - length));
      if (i >= symbolCount) i = 0;
      quick[prefix] = static_cast<uint16_t>(symbols[i] << 4 | static_cast<uint32_t>(length));
    }
  }
  for (; prefix < (1u << QUICK_BITS); prefix++) quick[prefix] = 0;
}

uint32_t HuffmanTable::DecodeLongCode(uint32_t field) const {
  uint32_t f = field & 0xFFFE;
  int length = QUICK_BITS + 1;
  while (length < MAX_CODE_LENGTH && f >= limits[length]) length++;
  uint32_t i = firstIndex[length] + ((f - limits[length - 1]) >> (16 - length));
  if (i >= symbolCount) i = 0;
  return symbols[i] << 4 | static_cast<uint32_t>(length);
}
