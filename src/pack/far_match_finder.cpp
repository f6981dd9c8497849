/*
 * Indexes a range of window positions into a hash table that keeps the four newest positions per
 * eight-byte hash. For each position, Add then offers at most one far match, checked against that
 * indexed range.
 */
#include "pack/far_match_finder.h"

#include "pack/match_common.h"

// There are WAYS << HASH_BITS = 1,048,576 slots, zeroed.
FarMatchFinder::FarMatchFinder() { table_.Assign(static_cast<size_t>(WAYS) << HASH_BITS); }

void FarMatchFinder::Index(const LzWindow& window, size_t from, size_t to) {
  // Clamps the range so that each indexed position has eight readable bytes. With End 100, for
  // example, to becomes at most 93.
  if (to + MIN_LENGTH > window.End()) to = window.End() >= MIN_LENGTH ? window.End() - MIN_LENGTH + 1 : 0;
  low_ = high_ = 0;
  if (from >= to) return;
  const uint8_t* data = window.Bytes();
  uint32_t base = window.Base();
  for (size_t p = from; p < to; p++) {
    uint32_t* slot = &table_[Slot(data + p)];
    // Shifts the slot down by one, which drops its oldest position.
    for (int w = WAYS - 1; w > 0; w--) slot[w] = slot[w - 1];
    slot[0] = base + static_cast<uint32_t>(p);
  }
  low_ = base + static_cast<uint32_t>(from);
  high_ = base + static_cast<uint32_t>(to);
}

int FarMatchFinder::Add(const LzWindow& window, size_t at, LzMatch* out, int n) const {
  size_t avail = window.End() - at;
  if (avail < MIN_LENGTH || low_ == high_) return n;
  const uint8_t* cur = window.Bytes() + at;
  uint32_t pos = window.Base() + static_cast<uint32_t>(at);
  const uint32_t* slot = &table_[Slot(cur)];
  // The lengths in out increase, so only a match longer than the last one found is worth adding.
  uint32_t best = n > 0 ? out[n - 1].length : 0;
  uint32_t bestDistance = 0;
  // The longest of the candidates; the nearest among equals.
  for (int w = 0; w < WAYS; w++) {
    uint32_t cand = slot[w];
    // Candidates outside the current indexed range, such as stale entries, fail here, as do those
    // beyond the window's reach or not before pos.
    if (cand < low_ || cand >= high_ || cand < window.LowestReach(pos) || cand >= pos) continue;
    uint32_t distance = pos - cand;
    uint32_t most = static_cast<uint32_t>(lz::MaxMatchLength(distance));
    if (most > avail) most = static_cast<uint32_t>(avail);
    if (most <= best) continue;
    uint32_t len = LzExtend(cur, cur - distance, 0, most);
    if (len <= best || len < MIN_LENGTH) continue;
    best = len;
    bestDistance = distance;
  }
  // A distance of 0 means no candidate beat best.
  if (bestDistance == 0) return n;
  out[n] = LzMatch{best, bestDistance};
  return n + 1;
}
