// Match candidates for the fast levels: a hash of the next four bytes leads
// to the most recent position with the same hash, and (when chains are on)
// each position leads to the previous one with the same hash.
//
// The finder only proposes positions; the parser compares the bytes, so a
// stale or colliding entry costs time but never a wrong match.
#pragma once

#include <stdint.h>


#include "pack/match_common.h"
#include "pack/zeroed_table.h"
#include "unpack/lz_format.h"

class HashChainFinder {
 public:
  void Configure(int hashBits, bool chains);
  // Lowers every stored position by delta (positions below it become 0).
  void Rebase(uint32_t delta);

  // Records position `pos` (absolute, with four readable bytes at p) and
  // returns the previous position with the same hash, or 0.
  uint32_t Insert(const uint8_t* p, uint32_t pos) {
    uint32_t h = LzHash4(p, hashShift_);
    uint32_t previous = head_[h];
    head_[h] = pos;
    if (!chain_.Empty()) chain_[pos & lz::WINDOW_MASK] = previous;
    return previous;
  }
  // The position before `pos` with the same hash (valid only with chains, and
  // only while pos is within the window).
  uint32_t Next(uint32_t pos) const { return chain_[pos & lz::WINDOW_MASK]; }

 private:
  ZeroedTable<uint32_t> head_;
  ZeroedTable<uint32_t> chain_;
  int hashShift_ = 32;
};
