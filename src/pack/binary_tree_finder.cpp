/*
 * Indexes the positions of a sliding window for LZ match search: a binary tree of suffixes per
 * four-byte hash, plus two direct tables holding the latest position of each two-byte value and of
 * each three-byte hash. Find first inserts any positions passed over, then either inserts the
 * current one while collecting matches or, near the end of the data, searches without touching the
 * tree. Skip only inserts. All tables hold absolute positions, and nextInsert_ records the first
 * position not yet inserted, so calls must come in increasing position order.
 */
#include "pack/binary_tree_finder.h"

#include <initializer_list>

// Two link slots per window position (smaller, then larger subtree), indexed by pos & WINDOW_MASK,
// so a position one window older reuses the same slots.
void BinaryTreeFinder::Configure(int depth, int niceLength) {
  depth_ = depth;
  niceLength_ = niceLength;
  hash2_.Assign(1 << 16);
  hash3_.Assign(1 << HASH3_BITS);
  head_.Assign(1 << HASH4_BITS);
  son_.Assign(2 * static_cast<size_t>(lz::WINDOW_SIZE));
}

// Shifts every stored position down by delta, and positions at or below delta become 0. For
// example, with delta 1000, 1500 becomes 500 and 900 becomes 0. nextInsert_ stays at least 1.
void BinaryTreeFinder::Rebase(uint32_t delta) {
  for (auto* table : {&hash2_, &hash3_, &head_, &son_})
    for (uint32_t& v : *table) v = v > delta ? v - delta : 0;
  nextInsert_ = nextInsert_ > delta ? nextInsert_ - delta : 1;
}

void BinaryTreeFinder::CatchUp(const LzWindow& window, uint32_t stop) {
  uint32_t endPos = window.Base() + static_cast<uint32_t>(window.End());
  // Positions before the history start are not inserted.
  if (nextInsert_ < window.HistoryStart()) nextInsert_ = window.HistoryStart();
  // Inserts only while at least niceLength_ bytes follow. With niceLength_ 64 and the window
  // ending at 1000, positions up to 936 go in, and 937 onward wait for more data.
  while (nextInsert_ < stop && endPos - nextInsert_ >= static_cast<uint32_t>(niceLength_)) {
    const uint8_t* cur = window.Bytes() + (nextInsert_ - window.Base());
    Insert(cur, nextInsert_, window.LowestReach(nextInsert_), nullptr);
    nextInsert_++;
  }
}

int BinaryTreeFinder::Find(const LzWindow& window, size_t at, LzMatch* out) {
  uint32_t pos = window.Base() + static_cast<uint32_t>(at);
  CatchUp(window, pos);
  int avail = static_cast<int>(window.End() - at);
  const uint8_t* cur = window.Bytes() + at;
  // Inserting needs every earlier position already in the tree and a full niceLength_ of bytes
  // ahead. Otherwise the tree is only read.
  if (nextInsert_ == pos && avail >= niceLength_) {
    nextInsert_++;
    return Insert(cur, pos, window.LowestReach(pos), out);
  }
  return SearchOnly(cur, pos, window.LowestReach(pos), avail, out);
}

void BinaryTreeFinder::Skip(const LzWindow& window, size_t at) {
  // The stop is at + 1, so `at` itself is inserted when enough bytes follow it.
  CatchUp(window, window.Base() + static_cast<uint32_t>(at) + 1);
}

int BinaryTreeFinder::NearMatches(const uint8_t* cur, uint32_t pos, uint32_t c2, uint32_t c3, uint32_t lowest,
                                   uint32_t limit, LzMatch* out, uint32_t* best) {
  int count = 0;
  // The two-byte candidate counts only within MAX_SHORT_DIST and with at least 2 equal bytes.
  if (c2 >= lowest && c2 < pos && pos - c2 <= lz::MAX_SHORT_DIST) {
    uint32_t len = LzExtend(cur, cur - (pos - c2), 0, limit);
    if (len >= 2) {
      out[count++] = LzMatch{len, pos - c2};
      *best = len;
    }
  }
  if (c3 >= lowest && c3 < pos && pos - c3 < lz::LONG_DIST_1) {
    uint32_t len = LzExtend(cur, cur - (pos - c3), 0, limit);
    // The three-byte candidate is reported only if it beats the two-byte one, which keeps the
    // reported lengths increasing.
    if (len >= 3 && len > *best) {
      out[count++] = LzMatch{len, pos - c3};
      *best = len;
    }
  }
  return count;
}

int BinaryTreeFinder::Insert(const uint8_t* cur, uint32_t pos, uint32_t lowest, LzMatch* out) {
  const uint32_t limit = static_cast<uint32_t>(niceLength_);
  uint32_t* slot2 = &hash2_[Hash2(cur)];
  uint32_t c2 = *slot2;
  *slot2 = pos;
  uint32_t* slot3 = &hash3_[LzHash3(cur, LzHashShift(HASH3_BITS))];
  uint32_t c3 = *slot3;
  *slot3 = pos;
  int count = 0;
  // Starting at 1 lets any match of 2 or more bytes be reported.
  uint32_t best = 1;
  if (out != nullptr) count = NearMatches(cur, pos, c2, c3, lowest, limit, out, &best);

  uint32_t* root = &head_[LzHash4(cur, LzHashShift(HASH4_BITS))];
  uint32_t cand = *root;
  *root = pos;
  // The new position becomes the root. smaller and larger point at the open links where the old
  // tree's nodes are hung as the walk sorts them to either side.
  uint32_t* smaller = &son_[2 * (pos & lz::WINDOW_MASK)];
  uint32_t* larger = smaller + 1;
  uint32_t smallerLen = 0, largerLen = 0;
  for (int depth = depth_;; depth--) {
    // On a too-old candidate or when the depth runs out, both open links are closed with 0, and
    // what lies below them drops out of the new tree.
    if (cand < lowest || depth == 0) {
      *smaller = *larger = 0;
      break;
    }
    uint32_t delta = pos - cand;
    uint32_t* pair = &son_[2 * (cand & lz::WINDOW_MASK)];
    const uint8_t* pb = cur - delta;
    // Every suffix between the two bounds shares at least the shorter of
    // their common prefixes with this one.
    uint32_t len = smallerLen < largerLen ? smallerLen : largerLen;
    if (pb[len] == cur[len]) {
      len = LzExtend(cur, pb, len + 1, limit);
      if (len > best && out != nullptr && len >= static_cast<uint32_t>(lz::MinMatchLength(delta))) {
        best = len;
        out[count++] = LzMatch{len, delta};
      }
      if (len >= limit) {
        // Equal as far as the tree orders: this position takes the old one's
        // place and subtrees, and the old one drops out.
        *smaller = pair[0];
        *larger = pair[1];
        break;
      }
    }
    // A smaller candidate goes, with its smaller subtree, onto the smaller side, and the walk
    // continues into its larger child. The mirror image applies to a larger one.
    if (pb[len] < cur[len]) {
      *smaller = cand;
      smaller = pair + 1;
      cand = *smaller;
      smallerLen = len;
    } else {
      *larger = cand;
      larger = pair;
      cand = *larger;
      largerLen = len;
    }
  }
  return count;
}

int BinaryTreeFinder::SearchOnly(const uint8_t* cur, uint32_t pos, uint32_t lowest, int avail,
                                 LzMatch* out) const {
  // Fewer than 2 bytes left cannot make a match.
  if (avail < 2) return 0;
  const uint32_t c2 = hash2_[Hash2(cur)];
  const uint32_t c3 = avail >= 3 ? hash3_[LzHash3(cur, LzHashShift(HASH3_BITS))] : 0;
  uint32_t best = 1;
  int count = NearMatches(cur, pos, c2, c3, lowest, static_cast<uint32_t>(avail), out, &best);
  // Under 4 bytes the four-byte hash that picks the tree cannot be formed.
  if (avail < 4) return count;
  // The tree is ordered on more bytes than are left here, so the walk
  // compares from the start each time and never changes the tree.
  const uint32_t limit = static_cast<uint32_t>(avail < niceLength_ ? avail : niceLength_);
  uint32_t cand = head_[LzHash4(cur, LzHashShift(HASH4_BITS))];
  for (int depth = depth_; depth > 0 && cand >= lowest && cand < pos; depth--) {
    uint32_t delta = pos - cand;
    const uint32_t* pair = &son_[2 * (cand & lz::WINDOW_MASK)];
    const uint8_t* pb = cur - delta;
    uint32_t len = LzExtend(cur, pb, 0, limit);
    if (len > best && len >= static_cast<uint32_t>(lz::MinMatchLength(delta))) {
      best = len;
      out[count++] = LzMatch{len, delta};
    }
    if (len >= limit) break;
    // Follows the child the comparison points to, as the tree orders it.
    cand = pb[len] < cur[len] ? pair[1] : pair[0];
  }
  return count;
}
