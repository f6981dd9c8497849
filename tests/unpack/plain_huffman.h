// Test-only: a canonical prefix code's decoding table written out plainly.
// Build the limits from the code lengths, then find the code length of a
// field by walking them one length at a time. The fast table and the plain
// LZ decoder are both checked against this.
#pragma once

#include <stdint.h>

#include <utility>
#include <vector>

struct PlainHuffman {
  uint32_t count = 0;
  uint32_t limits[16] = {};
  uint32_t firstIndex[16] = {};
  std::vector<uint32_t> symbols = std::vector<uint32_t>(299, 0);

  // lengths: one per symbol 0 to n - 1 (at most 299), taken modulo 16.
  void Build(const uint8_t* lengths, int n) {
    symbols.assign(299, 0);
    uint32_t lengthCount[16] = {};
    for (int s = 0; s < n; s++) lengthCount[lengths[s] & 15]++;
    lengthCount[0] = 0;
    uint32_t code = 0;
    for (int l = 1; l <= 15; l++) {
      code = 2 * (code + lengthCount[l]);
      limits[l] = code << (15 - l) > 0xFFFF ? 0xFFFF : code << (15 - l);
      firstIndex[l] = firstIndex[l - 1] + lengthCount[l - 1];
    }
    uint32_t cursor[16];
    for (int l = 0; l < 16; l++) cursor[l] = firstIndex[l];
    for (int s = 0; s < n; s++)
      if ((lengths[s] & 15) != 0) symbols[cursor[lengths[s] & 15]++] = static_cast<uint32_t>(s);
    count = static_cast<uint32_t>(n);
  }

  // Symbol and consumed bits for the next 16 input bits.
  std::pair<uint32_t, int> Decode(uint32_t field) const {
    uint32_t f = field & 0xFFFE;
    int l = 1;
    while (l < 15 && f >= limits[l]) l++;
    uint32_t i = firstIndex[l] + ((f - limits[l - 1]) >> (16 - l));
    if (i >= count) i = 0;
    return {symbols[i], l};
  }
};
