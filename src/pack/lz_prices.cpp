/*
 * Keeps a price per symbol in sixteenths of a bit and, through Derive, tables of whole rep and
 * match lengths built from them; SetDefaults and Update each end with Derive so the tables never
 * lag the symbol prices.
 */
#include "pack/lz_prices.h"

#include <math.h>

using namespace lz;

void LzPrices::SetDefaults() {
  for (int i = 0; i < 256; i++) symbol_[i] = 8 * ONE_BIT;
  symbol_[SYM_END_OF_BLOCK] = symbol_[SYM_FILTER] = 15 * ONE_BIT;
  symbol_[SYM_LAST_MATCH] = 7 * ONE_BIT;
  for (int i = 0; i < 4; i++) symbol_[SYM_REP_FIRST + i] = (7 + i) * ONE_BIT;
  for (int i = 0; i < 8; i++) symbol_[SYM_SHORT_FIRST + i] = 9 * ONE_BIT;
  for (int i = 0; i < 28; i++) symbol_[SYM_MATCH_FIRST + i] = (6 + i / 4) * ONE_BIT;
  for (int i = 0; i < DIST_SYMBOLS; i++) symbol_[DIST_OFFSET + i] = (4 + i / 12) * ONE_BIT;
  for (int i = 0; i < LOW_DIST_SYMBOLS; i++) symbol_[LOW_DIST_OFFSET + i] = 4 * ONE_BIT;
  for (int i = 0; i < REP_LEN_SYMBOLS; i++) symbol_[REP_LEN_OFFSET + i] = (2 + i / 4) * ONE_BIT;
  Derive();
}

void LzPrices::Update(const LzHistogram& counts, double keep) {
  for (const LzAlphabet& a : LZ_ALPHABETS) {
    uint64_t total = 0;
    for (int i = a.offset; i < a.offset + a.size; i++) total += counts.counts[i];
    // An alphabet with no counts keeps its previous prices.
    if (total == 0) continue;
    for (int i = a.offset; i < a.offset + a.size; i++) {
      // An unseen symbol gets a price a little above the rarest seen one.
      double c = counts.counts[i] != 0 ? counts.counts[i] : 0.5;
      // With total 1024, a count of 64 gives log2 16 = 4 bits (64 units) and an unseen symbol log2
      // 2048 = 11 bits, before clamping to 1..MAX_CODE_LENGTH and blending.
      double bits = log2(static_cast<double>(total) / c);
      if (bits < 1) bits = 1;
      if (bits > MAX_CODE_LENGTH) bits = MAX_CODE_LENGTH;
      double blended = keep * symbol_[i] + (1 - keep) * bits * ONE_BIT;
      symbol_[i] = static_cast<uint32_t>(blended + 0.5);
    }
  }
  Derive();
}

void LzPrices::Derive() {
  for (int r = 0; r < 4; r++)
    for (int len = 0; len <= MAX_REP_LENGTH; len++) {
      if (len < 2) {
        repLength_[r][len] = 0;
        continue;
      }
      // A rep length is sent as len - 2: the rep symbol, its slot symbol and the slot's extra
      // bits.
      int slot = LengthSlot(static_cast<uint32_t>(len - 2));
      repLength_[r][len] =
          symbol_[SYM_REP_FIRST + r] + symbol_[REP_LEN_OFFSET + slot] + LENGTH_BITS[slot] * ONE_BIT;
    }
  for (int adjust = 0; adjust < 3; adjust++)
    for (int len = 0; len <= MAX_MATCH_LENGTH; len++) {
      // With adjust 1, length 4 is coded 0; lengths coded outside 0..255 are left at 0.
      int coded = len - 3 - adjust;
      if (coded < 0 || coded > 255) {
        matchLength_[adjust][len] = 0;
        continue;
      }
      int slot = LengthSlot(static_cast<uint32_t>(coded));
      matchLength_[adjust][len] = symbol_[SYM_MATCH_FIRST + slot] + LENGTH_BITS[slot] * ONE_BIT;
    }
}
