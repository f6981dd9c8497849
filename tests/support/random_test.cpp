#include "support/random.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Two draws of 4 KB (more than one system call may return at once on some
// systems) are filled to the last byte and differ.
TEST(FillRandom, FillsWholeBuffersWithFreshBytes) {
  std::vector<uint8_t> a(4096, 0), b(4096, 0);
  ASSERT_TRUE(FillRandom(a.data(), a.size()));
  ASSERT_TRUE(FillRandom(b.data(), b.size()));
  EXPECT_NE(a, b);
  auto tailIsZero = [](const std::vector<uint8_t>& v) {
    for (size_t i = v.size() - 16; i < v.size(); i++)
      if (v[i] != 0) return false;
    return true;
  };
  EXPECT_FALSE(tailIsZero(a));
  EXPECT_FALSE(tailIsZero(b));
  EXPECT_TRUE(FillRandom(a.data(), 0));
}

}  // namespace
