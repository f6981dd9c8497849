// Estimated cost in bits (in 1/16 units) of every symbol and of whole matches,
// for the optimal parser. Derived from the symbol counts of recent output,
// since the real codes of a block are only known once it is parsed.
#pragma once

#include <stdint.h>

#include "pack/lz_symbols.h"
#include "unpack/lz_format.h"

class LzPrices {
 public:
  static constexpr uint32_t ONE_BIT = 16;

  LzPrices() { SetDefaults(); }
  // Plausible prices for data never seen.
  void SetDefaults();
  // Prices from counts; `keep` (0..1) blends in the previous prices, for
  // counts too few to stand alone.
  void Update(const LzHistogram& counts, double keep);

  uint32_t Literal(uint8_t byte) const { return symbol_[byte]; }
  uint32_t LastMatch() const { return symbol_[lz::SYM_LAST_MATCH]; }
  uint32_t Rep(int index, uint32_t length) const { return repLength_[index][length]; }
  uint32_t Short(uint32_t distance) const {
    int k = lz::ShortSlot(distance - 1);
    return symbol_[lz::SYM_SHORT_FIRST + k] + lz::SHORT_DIST_BITS[k] * ONE_BIT;
  }
  // A normal match: the length part (depends on the distance class) and the
  // distance part.
  uint32_t MatchLength(int adjust, uint32_t length) const { return matchLength_[adjust][length]; }
  uint32_t Distance(uint32_t distance) const {
    uint32_t v = distance - 1;
    int slot = lz::DistanceSlot(v);
    int bits = lz::DIST_SLOTS.bits[slot];
    uint32_t price = symbol_[lz::DIST_OFFSET + slot];
    if (slot <= lz::LAST_PLAIN_DIST_SLOT) return price + bits * ONE_BIT;
    return price + (bits - 4) * ONE_BIT + symbol_[lz::LOW_DIST_OFFSET + (v & 15)];
  }

 private:
  void Derive();

  uint32_t symbol_[lz::TABLE_SYMBOLS];
  uint32_t repLength_[4][lz::MAX_REP_LENGTH + 1];
  uint32_t matchLength_[3][lz::MAX_MATCH_LENGTH + 1];
};
