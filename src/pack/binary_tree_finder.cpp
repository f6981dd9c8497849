#include "pack/binary_tree_finder.h"

namespace {

uint32_t Lowest(const LzWindow& window, uint32_t pos) {
  uint32_t reach = pos > lz::MAX_DISTANCE ? pos - lz::MAX_DISTANCE : 1;
  return reach > window.HistoryStart() ? reach : window.HistoryStart();
}

}  // namespace

void BinaryTreeFinder::Configure(int depth, int niceLength) {
  depth_ = depth;
  niceLength_ = niceLength;
  hash2_.assign(1 << 16, 0);
  hash3_.assign(1 << HASH3_BITS, 0);
  head_.assign(1 << HASH4_BITS, 0);
  son_.assign(2 * static_cast<size_t>(lz::WINDOW_SIZE), 0);
}

void BinaryTreeFinder::Rebase(uint32_t delta) {
  for (auto* table : {&hash2_, &hash3_, &head_, &son_})
    for (uint32_t& v : *table) v = v > delta ? v - delta : 0;
  nextInsert_ = nextInsert_ > delta ? nextInsert_ - delta : 1;
}

void BinaryTreeFinder::CatchUp(const LzWindow& window, uint32_t stop) {
  uint32_t endPos = window.Base() + static_cast<uint32_t>(window.End());
  if (nextInsert_ < window.HistoryStart()) nextInsert_ = window.HistoryStart();
  while (nextInsert_ < stop && endPos - nextInsert_ >= static_cast<uint32_t>(niceLength_)) {
    const uint8_t* cur = window.Bytes() + (nextInsert_ - window.Base());
    Insert(cur, nextInsert_, Lowest(window, nextInsert_), nullptr);
    nextInsert_++;
  }
}

int BinaryTreeFinder::Find(const LzWindow& window, size_t at, LzMatch* out) {
  uint32_t pos = window.Base() + static_cast<uint32_t>(at);
  CatchUp(window, pos);
  int avail = static_cast<int>(window.End() - at);
  const uint8_t* cur = window.Bytes() + at;
  if (nextInsert_ == pos && avail >= niceLength_) {
    nextInsert_++;
    return Insert(cur, pos, Lowest(window, pos), out);
  }
  return SearchOnly(cur, pos, Lowest(window, pos), avail, out);
}

void BinaryTreeFinder::Skip(const LzWindow& window, size_t at) {
  CatchUp(window, window.Base() + static_cast<uint32_t>(at) + 1);
}

int BinaryTreeFinder::Insert(const uint8_t* cur, uint32_t pos, uint32_t lowest, LzMatch* out) {
  int count = 0;
  int best = 1;
  const int limit = niceLength_;

  uint32_t* slot2 = &hash2_[cur[0] | cur[1] << 8];
  uint32_t c2 = *slot2;
  *slot2 = pos;
  if (out != nullptr && c2 >= lowest && pos - c2 <= lz::MAX_SHORT_DIST) {
    const uint8_t* pb = cur - (pos - c2);
    int len = 2;
    while (len < limit && pb[len] == cur[len]) len++;
    out[count++] = LzMatch{static_cast<uint32_t>(len), pos - c2};
    best = len;
  }
  uint32_t* slot3 = &hash3_[Hash3(cur)];
  uint32_t c3 = *slot3;
  *slot3 = pos;
  if (out != nullptr && c3 >= lowest && pos - c3 < lz::LONG_DIST_1) {
    const uint8_t* pb = cur - (pos - c3);
    if (pb[0] == cur[0] && pb[1] == cur[1] && pb[2] == cur[2]) {
      int len = 3;
      while (len < limit && pb[len] == cur[len]) len++;
      if (len > best) {
        out[count++] = LzMatch{static_cast<uint32_t>(len), pos - c3};
        best = len;
      }
    }
  }

  uint32_t* root = &head_[Hash4(cur)];
  uint32_t cand = *root;
  *root = pos;
  uint32_t* smaller = &son_[2 * (pos & lz::WINDOW_MASK)];
  uint32_t* larger = smaller + 1;
  int smallerLen = 0, largerLen = 0;
  for (int depth = depth_;; depth--) {
    if (cand < lowest || depth == 0) {
      *smaller = *larger = 0;
      break;
    }
    uint32_t delta = pos - cand;
    uint32_t* pair = &son_[2 * (cand & lz::WINDOW_MASK)];
    const uint8_t* pb = cur - delta;
    // Every suffix between the two bounds shares at least the shorter of
    // their common prefixes with this one.
    int len = smallerLen < largerLen ? smallerLen : largerLen;
    if (pb[len] == cur[len]) {
      while (++len < limit && pb[len] == cur[len]) {
      }
      if (len > best && out != nullptr && len >= lz::MinMatchLength(delta)) {
        best = len;
        out[count++] = LzMatch{static_cast<uint32_t>(len), delta};
      }
      if (len >= limit) {
        // Equal as far as the tree orders: this position takes the old one's
        // place and subtrees, and the old one drops out.
        *smaller = pair[0];
        *larger = pair[1];
        break;
      }
    }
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
  int count = 0;
  int best = 1;
  if (avail < 2) return 0;
  uint32_t c2 = hash2_[cur[0] | cur[1] << 8];
  if (c2 >= lowest && c2 < pos && pos - c2 <= lz::MAX_SHORT_DIST) {
    const uint8_t* pb = cur - (pos - c2);
    int len = 0;
    while (len < avail && pb[len] == cur[len]) len++;
    if (len >= 2) {
      out[count++] = LzMatch{static_cast<uint32_t>(len), pos - c2};
      best = len;
    }
  }
  if (avail < 3) return count;
  uint32_t c3 = hash3_[Hash3(cur)];
  if (c3 >= lowest && c3 < pos && pos - c3 < lz::LONG_DIST_1) {
    const uint8_t* pb = cur - (pos - c3);
    int len = 0;
    while (len < avail && pb[len] == cur[len]) len++;
    if (len >= 3 && len > best) {
      out[count++] = LzMatch{static_cast<uint32_t>(len), pos - c3};
      best = len;
    }
  }
  if (avail < 4) return count;
  // The tree is ordered on more bytes than are left here, so the walk
  // compares from the start each time and never changes the tree.
  const int limit = avail < niceLength_ ? avail : niceLength_;
  uint32_t cand = head_[Hash4(cur)];
  for (int depth = depth_; depth > 0 && cand >= lowest && cand < pos; depth--) {
    uint32_t delta = pos - cand;
    const uint32_t* pair = &son_[2 * (cand & lz::WINDOW_MASK)];
    const uint8_t* pb = cur - delta;
    int len = 0;
    while (len < limit && pb[len] == cur[len]) len++;
    if (len > best && len >= lz::MinMatchLength(delta)) {
      best = len;
      out[count++] = LzMatch{static_cast<uint32_t>(len), delta};
    }
    if (len >= limit) break;
    cand = pb[len] < cur[len] ? pair[1] : pair[0];
  }
  return count;
}
