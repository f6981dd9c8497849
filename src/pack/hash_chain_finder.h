// Match candidates for the fast levels: a hash of the next four bytes leads
// to the most recent position with the same hash, and (when chains are on)
// each position leads to the previous one with the same hash.
//
// The finder only proposes positions; the parser compares the bytes, so a
// stale or colliding entry costs time but never a wrong match.
#pragma once

#include <stdint.h>
#include <string.h>

#include <vector>

#include "unpack/lz_format.h"

class HashChainFinder {
 public:
  void Configure(int hashBits, bool chains);
  // Lowers every stored position by delta (positions below it become 0).
  void Rebase(uint32_t delta);

  static uint32_t Load32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
  }
  uint32_t Hash(const uint8_t* p) const { return (Load32(p) * 2654435761u) >> shift_; }

  // Records position `pos` (absolute, with four readable bytes at p) and
  // returns the previous position with the same hash, or 0.
  uint32_t Insert(const uint8_t* p, uint32_t pos) {
    uint32_t h = Hash(p);
    uint32_t previous = head_[h];
    head_[h] = pos;
    if (!chain_.empty()) chain_[pos & lz::WINDOW_MASK] = previous;
    return previous;
  }
  // The position before `pos` with the same hash (valid only with chains, and
  // only while pos is within the window).
  uint32_t Next(uint32_t pos) const { return chain_[pos & lz::WINDOW_MASK]; }

 private:
  std::vector<uint32_t> head_;
  std::vector<uint32_t> chain_;
  int shift_ = 32;
};
