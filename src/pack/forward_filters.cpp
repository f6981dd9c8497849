#include "pack/forward_filters.h"

#include <stdlib.h>

#include <vector>

namespace {

constexpr uint32_t X86_ADDRESS_RANGE = 0x1000000;

uint32_t Load32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void Store32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

// What the decoder makes of a stored word a at address position q.
uint32_t DecodeX86(uint32_t a, uint32_t q) {
  int32_t s = static_cast<int32_t>(a);
  if (s < 0) {
    if (static_cast<int32_t>(a + q) >= 0) return a + X86_ADDRESS_RANGE;
  } else if (s < static_cast<int32_t>(X86_ADDRESS_RANGE)) {
    return a - q;
  }
  return a;
}

}  // namespace

bool ForwardX86(uint8_t* block, uint32_t length, uint32_t offset, bool jumps) {
  if (length > MAX_X86_BLOCK || length < 5) return true;
  bool exact = true;
  const uint32_t end = length - 4;
  for (uint32_t p = 0; p < end;) {
    uint8_t b = block[p++];
    if (b != 0xE8 && !(jumps && b == 0xE9)) continue;
    const uint32_t r = Load32(block + p);
    const uint32_t q = p + offset;
    // The decoder maps [0, 2^24) to a - q and [-q, 0) to a + 2^24; one of
    // these forms, or the value itself, comes back as r.
    const uint32_t candidates[3] = {r + q, r - X86_ADDRESS_RANGE, r};
    bool found = false;
    for (uint32_t a : candidates)
      if (DecodeX86(a, q) == r) {
        Store32(block + p, a);
        found = true;
        break;
      }
    if (!found) exact = false;
    p += 4;
  }
  return exact;
}

void ForwardDelta(const uint8_t* block, uint32_t length, uint32_t channels, uint8_t* out) {
  uint32_t n = 0;
  for (uint32_t k = 0; k < channels && k < length; k++) {
    uint8_t prev = 0;
    for (uint64_t d = k; d < length; d += channels) {
      out[n++] = static_cast<uint8_t>(prev - block[d]);
      prev = block[d];
    }
  }
}

bool ForwardRgb(const uint8_t* block, uint32_t length, uint32_t rowBytes, uint32_t greenPos, uint8_t* out) {
  if (rowBytes % 3 != 0 || rowBytes < 6) return false;
  // The values the decoder has before its green step.
  std::vector<uint8_t> t(block, block + length);
  for (uint64_t i = greenPos; i + 2 < length; i += 3) {
    t[i] = static_cast<uint8_t>(t[i] - t[i + 1]);
    t[i + 2] = static_cast<uint8_t>(t[i + 2] - t[i + 1]);
  }
  const uint32_t w = rowBytes - 3;
  uint32_t n = 0;
  for (uint32_t k = 0; k < 3; k++) {
    int prev = 0;
    for (uint32_t i = k; i < length; i += 3) {
      int pred = prev;
      if (i >= w + 3) {
        int up = t[i - w], upLeft = t[i - w - 3];
        int guess = prev + up - upLeft;
        int pa = abs(guess - prev), pb = abs(guess - up), pc = abs(guess - upLeft);
        if (pa <= pb && pa <= pc)
          pred = prev;
        else if (pb <= pc)
          pred = up;
        else
          pred = upLeft;
      }
      out[n++] = static_cast<uint8_t>(pred - t[i]);
      prev = t[i];
    }
  }
  return true;
}

void ForwardAudio(const uint8_t* block, uint32_t length, uint32_t channels, uint8_t* out) {
  uint32_t n = 0;
  for (uint32_t k = 0; k < channels && k < length; k++) {
    int prevByte = 0, prevDelta = 0, d1 = 0, d2 = 0, d3 = 0, k1 = 0, k2 = 0, k3 = 0;
    uint32_t dif[7] = {};
    uint32_t count = 0;
    for (uint64_t i = k; i < length; i += channels) {
      d3 = d2;
      d2 = prevDelta - d1;
      d1 = prevDelta;
      int pred = ((8 * prevByte + k1 * d1 + k2 * d2 + k3 * d3) >> 3) & 0xFF;
      const uint8_t value = block[i];
      const uint8_t cur = static_cast<uint8_t>(pred - value);
      out[n++] = cur;
      prevDelta = static_cast<int8_t>(static_cast<uint8_t>(value - prevByte));
      prevByte = value;
      int d = static_cast<int8_t>(cur) * 8;
      dif[0] += static_cast<uint32_t>(abs(d));
      dif[1] += static_cast<uint32_t>(abs(d - d1));
      dif[2] += static_cast<uint32_t>(abs(d + d1));
      dif[3] += static_cast<uint32_t>(abs(d - d2));
      dif[4] += static_cast<uint32_t>(abs(d + d2));
      dif[5] += static_cast<uint32_t>(abs(d - d3));
      dif[6] += static_cast<uint32_t>(abs(d + d3));
      if ((count & 0x1F) == 0) {
        uint32_t best = 0;
        for (uint32_t j = 1; j < 7; j++)
          if (dif[j] < dif[best]) best = j;
        for (uint32_t j = 0; j < 7; j++) dif[j] = 0;
        switch (best) {
          case 1: if (k1 >= -16) k1--; break;
          case 2: if (k1 < 16) k1++; break;
          case 3: if (k2 >= -16) k2--; break;
          case 4: if (k2 < 16) k2++; break;
          case 5: if (k3 >= -16) k3--; break;
          case 6: if (k3 < 16) k3++; break;
          default: break;
        }
      }
      count++;
    }
  }
}
