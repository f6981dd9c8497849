/*
 * Forward transforms that the packer applies before coding, each written to mirror the decoder's
 * standard filter so that decoding restores the bytes. ForwardX86 rewrites the block in place and
 * reports whether every displacement found a coded form. Delta, RGB and audio write to a separate
 * out buffer, storing the byte lanes one after another.
 */
#include "pack/forward_filters.h"

#include <stdlib.h>

#include <vector>

#include "support/byte_order.h"
#include "unpack/audio_predictor.h"

namespace {

constexpr uint32_t X86_ADDRESS_RANGE = 0x1000000;

// What the decoder makes of a stored word a at address position q.
uint32_t DecodeX86(uint32_t a, uint32_t q) {
  // A word read as negative with a + q ≥ 0 gains 2^24, a word in [0, 2^24) loses q, and any other
  // word is returned unchanged.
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
  // Blocks over the limit or under 5 bytes are returned unchanged and reported exact.
  if (length > MAX_X86_BLOCK || length < 5) return true;
  bool exact = true;
  // An opcode is considered only if all four of its displacement bytes lie inside the block.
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
    // Skipping the displacement means its bytes are never read as opcodes.
    p += 4;
  }
  return exact;
}

void ForwardDelta(const uint8_t* block, uint32_t length, uint32_t channels, uint8_t* out) {
  uint32_t n = 0;
  for (uint32_t k = 0; k < channels && k < length; k++) {
    uint8_t prev = 0;
    for (uint64_t d = k; d < length; d += channels) {
      // Each lane stores prev − byte, starting from prev = 0; for example, lane bytes 10 and 13
      // become 246 and 253.
      out[n++] = static_cast<uint8_t>(prev - block[d]);
      prev = block[d];
    }
  }
}

bool ForwardRgb(const uint8_t* block, uint32_t length, uint32_t rowBytes, uint32_t greenPos, uint8_t* out) {
  if (rowBytes % 3 != 0 || rowBytes < 6) return false;
  // The values the decoder has before its green step.
  std::vector<uint8_t> t(block, block + length);
  // Pixels are stepped in threes from greenPos within the block, and a pixel cut off by the
  // block's end is left as it is.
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
      // Neighbours at i−w and i−w−3 are used only once a whole row (w + 3 bytes) lies before i.
      // The neighbour nearest to prev + up − upLeft is picked, with ties going to prev and then to
      // up.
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
    AudioPredictor lane;
    for (uint64_t i = k; i < length; i += channels) {
      const uint8_t value = block[i];
      // A fresh predictor per lane is told both the real byte and the stored difference, so it
      // follows the same path as the decoder's.
      const uint8_t stored = static_cast<uint8_t>(lane.Next() - value);
      out[n++] = stored;
      lane.Update(value, stored);
    }
  }
}
