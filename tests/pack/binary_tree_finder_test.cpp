#include "pack/binary_tree_finder.h"

#include <gtest/gtest.h>

#include <vector>

#include "test_files.h"

namespace {

// Data over a four-letter alphabet: matches of every length everywhere.
std::vector<uint8_t> Letters(size_t size, uint32_t seed) {
  std::vector<uint8_t> b = RandomBytes(size, seed);
  for (auto& c : b) c = "acgt"[c & 3];
  return b;
}

TEST(BinaryTreeFinder, FindsTheLongestMatchAtEveryPosition) {
  const int nice = 32;
  std::vector<uint8_t> data = Letters(6000, 5);
  // Long repeats too, so that the tree sees equal suffixes.
  data.insert(data.end(), data.begin() + 1000, data.begin() + 3000);
  LzWindow window;
  size_t keep = 0;
  ASSERT_EQ(window.Append(data.data(), data.size(), &keep), data.size());
  BinaryTreeFinder finder;
  finder.Configure(100000, nice);  // no depth cut: the walk must meet the best
  finder.StartHistory(window.HistoryStart());
  LzMatch matches[BinaryTreeFinder::MAX_MATCHES];
  const uint8_t* b = window.Bytes();
  for (size_t p = 0; p + nice <= data.size(); p++) {
    int n = finder.Find(window, p, matches);
    // Brute force over every earlier position (all distances are below
    // 0x2000 here, so three bytes make a codable match).
    uint32_t best = 0;
    for (size_t q = 0; q < p; q++) {
      uint32_t len = 0;
      while (len < static_cast<uint32_t>(nice) && b[q + len] == b[p + len]) len++;
      if (len >= 3 && len > best) best = len;
    }
    uint32_t reported = 0, previous = 0;
    for (int i = 0; i < n; i++) {
      const LzMatch& m = matches[i];
      ASSERT_GT(m.length, previous) << "lengths increase at " << p;
      previous = m.length;
      ASSERT_LE(m.distance, p);
      for (uint32_t k = 0; k < m.length; k++) ASSERT_EQ(b[p - m.distance + k], b[p + k]) << "at " << p;
      if (m.length == 2) {
        ASSERT_LE(m.distance, 256u);
      }
      reported = m.length;
    }
    if (best >= 3) {
      ASSERT_EQ(reported, best) << "at " << p;
    }
  }
}

TEST(BinaryTreeFinder, SearchesTheTailWithoutInsertingAndInsertsItLater) {
  const int nice = 16;
  std::vector<uint8_t> data = Letters(3000, 9);
  LzWindow window;
  size_t keep = 0;
  window.Append(data.data(), 2000, &keep);
  BinaryTreeFinder finder;
  finder.Configure(1000, nice);
  finder.StartHistory(window.HistoryStart());
  LzMatch matches[BinaryTreeFinder::MAX_MATCHES];
  const uint8_t* b = window.Bytes();
  // The last positions before the end have fewer than `nice` bytes after
  // them: their matches stay within the data.
  for (size_t p = 0; p < 2000; p++) {
    int n = finder.Find(window, p, matches);
    for (int i = 0; i < n; i++) ASSERT_LE(p + matches[i].length, 2000u);
  }
  // More data arrives (the next entry of a solid stream): a copy of the old
  // tail right after it is found at full length.
  window.Append(data.data() + 1990, 10, &keep);
  window.Append(data.data() + 2000, 1000, &keep);
  for (size_t p = 2000; p < 2010; p++) {
    int n = finder.Find(window, p, matches);
    ASSERT_GT(n, 0);
    EXPECT_GE(matches[n - 1].length, 10u - (p - 2000)) << "at " << p;
    for (int i = 0; i < n; i++)
      for (uint32_t k = 0; k < matches[i].length; k++) ASSERT_EQ(b[p - matches[i].distance + k], b[p + k]);
  }
}

}  // namespace
