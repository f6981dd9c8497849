// Long matches into the far part of a piece's history (piece_parser.h).
//
// The binary tree of the strong levels costs as much to fill as to search,
// so a piece primes it with only the nearest part of its history. The rest
// is indexed here, one table slot per hash of eight bytes holding the four
// newest positions: a few nanoseconds a byte, where the tree takes hundreds.
// That finds the long repeats that reach far back (repeated paragraphs,
// files that occur twice in a tar), which are most of what the far part is
// worth; short matches that far back gain little over literals anyway.
//
// The table only proposes a position; the bytes are compared, so a stale
// slot costs a comparison, never a wrong match.
#pragma once

#include <stddef.h>
#include <stdint.h>


#include "pack/binary_tree_finder.h"
#include "pack/lz_window.h"
#include "pack/zeroed_table.h"

class FarMatchFinder {
 public:
  // The shortest match looked for: the bytes the hash covers.
  static constexpr uint32_t MIN_LENGTH = 8;  // readable bytes needed

  FarMatchFinder();
  // Indexes the positions from buffer index `from` up to `to` in place of
  // those indexed before.
  void Index(const LzWindow& window, size_t from, size_t to);
  // Nothing indexed (a new, independent stream).
  void Clear() { low_ = high_ = 0; }
  // The n matches found at buffer index `at` (lengths increasing), and the
  // far match there after them when it is longer than all; returns the new
  // count. `out` has room for BinaryTreeFinder::MAX_MATCHES.
  int Add(const LzWindow& window, size_t at, LzMatch* out, int n) const;

 private:
  static constexpr int HASH_BITS = 18;
  static constexpr int WAYS = 4;  // positions per slot, newest first
  // Index of the first position of the slot for the eight bytes at p.
  static size_t Slot(const uint8_t* p) {
    return static_cast<size_t>((Load64(p) * 0x9E3779B97F4A7C15ull) >> (64 - HASH_BITS)) * WAYS;
  }

  ZeroedTable<uint32_t> table_;  // WAYS absolute positions per hash, newest first
  uint32_t low_ = 0;             // the absolute positions indexed: low_ up to high_
  uint32_t high_ = 0;
};
