// The speed limit of decoding one literal per table lookup, as the LZ
// decoder's fast loop does when no two literal codes fit one lookup (16-bit
// audio: codes of 7 to 9 bits against a 12-bit lookup).
//
// Each lookup's index is the bit buffer shifted by the previous code's length,
// so the lookups form one chain: load, shift, shift, load. This program runs
// only that chain with the decoder's refill (an 8-byte load every three
// lookups) and its byte stores, over random input and a table of lengths 7 to
// 9, so its speed is what no decoder of such a stream beats with one literal
// per lookup. MB = 10^6 literals (one output byte each); CPU time.
//
// usage: lookup_floor [ROUNDS]
#include <stdlib.h>

#include <algorithm>

#include "bench_support.h"
#include "support/byte_order.h"

int main(int argc, char** argv) {
  int rounds = argc > 1 ? atoi(argv[1]) : 5;
  constexpr int LOOKUP_BITS = 12;
  static uint32_t table[1 << LOOKUP_BITS];
  uint32_t seed = 1;
  auto random = [&] { return seed = seed * 1103515245u + 12345u; };
  for (uint32_t& entry : table) entry = (random() >> 16 & 0xFF) << 8 | (7 + (random() >> 16) % 3);
  Bytes input(64 << 20), output(input.size() * 8 / 7 + 64);
  for (uint8_t& b : input) b = static_cast<uint8_t>(random() >> 16);

  double best = 1e9;
  size_t literals = 0;
  for (int r = 0; r < rounds; r++) {
    double start = Now();
    const uint8_t* next = input.data();
    const uint8_t* const end = input.data() + input.size() - 16;
    uint8_t* out = output.data();
    uint64_t bits = 0;
    uint32_t count = 0;
    while (next < end) {
      bits |= Load64BigEndian(next) >> count;
      next += (63 - count) >> 3;
      count |= 56;
      for (int i = 0; i < 3; i++) {
        uint32_t entry = table[bits >> (64 - LOOKUP_BITS)];
        bits <<= entry & 63;
        count -= entry & 63;
        *out++ = static_cast<uint8_t>(entry >> 8);
      }
    }
    best = std::min(best, Now() - start);
    literals = static_cast<size_t>(out - output.data());
  }
  printf("one literal per lookup, codes of 7 to 9 bits: %.0f MB/s (%.2f ns a literal)\n",
         static_cast<double>(literals) / best / 1e6, best / static_cast<double>(literals) * 1e9);
  return 0;
}
