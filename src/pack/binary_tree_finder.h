// Match finder of the strong levels: every position is a node of a binary
// search tree of the suffixes that start with the same four bytes, ordered by
// the bytes that follow (up to `niceLength` of them). Inserting a position
// walks down from the newest suffix and, on the way, meets the suffixes that
// share the longest prefixes with it, which are the matches. Two direct tables
// add the nearest two- and three-byte matches, which the tree does not hold.
//
// A suffix is only put into the tree once `niceLength` bytes after it are
// known, so that every node is ordered on the same number of bytes and the
// walk may skip the prefix both neighbours share. Positions closer than that
// to the end of the data (the last bytes of an entry) are searched without
// being inserted and go into the tree when more data arrives.
#pragma once

#include <stddef.h>
#include <stdint.h>


#include "pack/lz_window.h"
#include "pack/match_common.h"
#include "pack/zeroed_table.h"
#include "unpack/lz_format.h"

struct LzMatch {
  uint32_t length;
  uint32_t distance;
};

class BinaryTreeFinder {
 public:
  // The most matches Find reports at one position.
  static constexpr int MAX_MATCHES = lz::MAX_MATCH_LENGTH + 2;

  void Configure(int depth, int niceLength);
  void Rebase(uint32_t delta);
  // Forgets the positions not inserted yet (a new, independent stream).
  void StartHistory(uint32_t pos) { nextInsert_ = pos; }

  // Matches at buffer index `at`, lengths increasing, each longer than the
  // one before and codable as a short or normal match; returns the count.
  // Every position before `at` must have been passed to Find or Skip.
  int Find(const LzWindow& window, size_t at, LzMatch* out);
  // Inserts the position without reporting matches.
  void Skip(const LzWindow& window, size_t at);

  int NiceLength() const { return niceLength_; }

 private:
  // Inserts every position before `stop` that can be inserted.
  void CatchUp(const LzWindow& window, uint32_t stop);
  int Insert(const uint8_t* cur, uint32_t pos, uint32_t lowest, LzMatch* out);
  int SearchOnly(const uint8_t* cur, uint32_t pos, uint32_t lowest, int avail, LzMatch* out) const;
  // The matches at the positions c2 and c3 from the two- and three-byte
  // tables, as long as they go up to `limit`; returns the count and raises
  // *best to the longest length.
  static int NearMatches(const uint8_t* cur, uint32_t pos, uint32_t c2, uint32_t c3, uint32_t lowest,
                         uint32_t limit, LzMatch* out, uint32_t* best);
  static uint32_t Hash2(const uint8_t* p) { return Load16(p); }

  static constexpr int HASH3_BITS = 16;
  static constexpr int HASH4_BITS = 20;

  ZeroedTable<uint32_t> hash2_;  // indexed by the two bytes themselves
  ZeroedTable<uint32_t> hash3_;
  ZeroedTable<uint32_t> head_;   // tree roots by four-byte hash
  ZeroedTable<uint32_t> son_;    // [2 * (pos % window)]: smaller, then larger subtree
  int depth_ = 32;
  int niceLength_ = 64;
  uint32_t nextInsert_ = 1;  // first absolute position not yet in the tables
};
