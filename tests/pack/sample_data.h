// Made-up data of the kinds the packer's filters look for: machine code with
// calls and jumps, and the headers of uncompressed pictures.
#pragma once

#include <stdint.h>

#include <random>
#include <vector>

#include "test_files.h"

// The 54-byte header of a BMP file with pixel data right after it.
inline Bytes BmpHeader(int32_t width, int32_t height, uint32_t bits, uint32_t compression) {
  Bytes h(54, 0);
  h[0] = 'B';
  h[1] = 'M';
  Put32(h, 10, 54);
  Put32(h, 14, 40);
  Put32(h, 18, static_cast<uint32_t>(width));
  Put32(h, 22, static_cast<uint32_t>(height));
  Put16(h, 26, 1);
  Put16(h, 28, bits);
  Put32(h, 30, compression);
  return h;
}

// Code-like bytes: calls (and, with `jumps`, jumps) to a few dozen functions
// between random instruction bytes.
inline Bytes CodeLike(size_t n, bool jumps, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (uint8_t& x : b) x = static_cast<uint8_t>(rng() % 0xE0);
  uint32_t targets[40];
  for (uint32_t& t : targets) t = rng() % static_cast<uint32_t>(n);
  for (size_t p = 0; p + 5 < n; p += 10 + rng() % 40) {
    b[p] = (jumps && (rng() & 1)) ? 0xE9 : 0xE8;
    Put32(b, p + 1, targets[rng() % 40] - static_cast<uint32_t>(p + 5));
  }
  return b;
}
