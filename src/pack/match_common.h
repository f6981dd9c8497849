// What every match finder and parser of the LZ encoder shares: the hash that
// turns the next bytes into a table slot, and the comparison that extends a
// match as far as it goes.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "support/byte_order.h"

// Multiplicative hashing: the product's top bits depend on all bits of the
// value, so a table of 2^bits slots is reached by one multiply and a shift
// right by 32 - bits, which a table sized at run time computes once
// (LzHashShift). The multiplier is 2^32 divided by the golden ratio, whose
// products spread consecutive values best.
constexpr int LzHashShift(int bits) { return 32 - bits; }
inline uint32_t LzHash(uint32_t value, int shift) { return (value * 2654435761u) >> shift; }

// The slot of the four bytes at p, and of the three bytes at p (which reads,
// but ignores, the fourth: the window is padded for that).
inline uint32_t LzHash4(const uint8_t* p, int shift) { return LzHash(Load32(p), shift); }
inline uint32_t LzHash3(const uint8_t* p, int shift) { return LzHash(Load32(p) & 0xFFFFFF, shift); }

// Length of the common prefix of a and b, counted from `start` (which the
// caller knows to match) and at most `limit`. Compares eight bytes at a
// time: the lowest differing byte of the two words is where the match ends.
// Never reads at or beyond a + limit or b + limit.
inline uint32_t LzExtend(const uint8_t* a, const uint8_t* b, uint32_t start, uint32_t limit) {
  uint32_t len = start;
  while (len + 8 <= limit) {
    uint64_t x = Load64(a + len) ^ Load64(b + len);
    if (x != 0) return len + static_cast<uint32_t>(__builtin_ctzll(x) >> 3);
    len += 8;
  }
  while (len < limit && a[len] == b[len]) len++;
  return len;
}
