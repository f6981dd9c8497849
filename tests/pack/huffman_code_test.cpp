#include "pack/huffman_code.h"

#include <gtest/gtest.h>

#include <queue>
#include <random>
#include <vector>

namespace {

// Kraft sum in units of 2^-15: exactly 2^15 for a complete code.
uint32_t KraftSum(const std::vector<uint8_t>& lengths) {
  uint32_t sum = 0;
  for (uint8_t len : lengths)
    if (len != 0) sum += 1u << (15 - len);
  return sum;
}

// Cost of an unlimited Huffman code, by the textbook merge of the two lightest.
uint64_t UnlimitedCost(const std::vector<uint32_t>& freqs) {
  std::priority_queue<uint64_t, std::vector<uint64_t>, std::greater<uint64_t>> q;
  for (uint32_t f : freqs)
    if (f != 0) q.push(f);
  if (q.size() == 1) return q.top();
  uint64_t cost = 0;
  while (q.size() > 1) {
    uint64_t a = q.top();
    q.pop();
    uint64_t b = q.top();
    q.pop();
    cost += a + b;
    q.push(a + b);
  }
  return cost;
}

TEST(HuffmanCode, FibonacciWeightsStayWithinTheLimitAndComplete) {
  // Unlimited, these weights would give a code 39 bits deep.
  std::vector<uint32_t> freqs(40);
  freqs[0] = freqs[1] = 1;
  for (size_t i = 2; i < freqs.size(); i++) freqs[i] = freqs[i - 1] + freqs[i - 2];
  for (int limit : {7, 15}) {
    std::vector<uint8_t> lengths(freqs.size());
    HuffmanCode::BuildLengths(freqs.data(), static_cast<int>(freqs.size()), limit, lengths.data());
    for (uint8_t len : lengths) {
      EXPECT_GE(len, 1);
      EXPECT_LE(len, limit);
    }
    EXPECT_EQ(KraftSum(lengths), 1u << 15) << "limit " << limit;
    // The heaviest symbol never gets a longer code than a lighter one.
    for (size_t i = 1; i < freqs.size(); i++) EXPECT_LE(lengths[i], lengths[i - 1]);
  }
}

TEST(HuffmanCode, OptimalWhenTheLimitDoesNotBind) {
  std::mt19937 rng(7);
  for (int trial = 0; trial < 50; trial++) {
    std::vector<uint32_t> freqs(299);
    for (auto& f : freqs) {
      uint32_t r = rng();
      // Weights within a factor of 20: the unlimited code stays well below 15 bits.
      f = r % 4 == 0 ? 0 : r % 951 + 50;
    }
    std::vector<uint8_t> lengths(freqs.size());
    HuffmanCode::BuildLengths(freqs.data(), 299, 15, lengths.data());
    EXPECT_EQ(KraftSum(lengths), 1u << 15);
    EXPECT_EQ(HuffmanCode::CodedBits(freqs.data(), lengths.data(), 299), UnlimitedCost(freqs));
    for (size_t i = 0; i < freqs.size(); i++) EXPECT_EQ(freqs[i] == 0, lengths[i] == 0);
  }
}

TEST(HuffmanCode, NoneOrOneSymbol) {
  uint32_t none[5] = {};
  uint8_t lengths[5] = {9, 9, 9, 9, 9};
  HuffmanCode::BuildLengths(none, 5, 15, lengths);
  for (uint8_t len : lengths) EXPECT_EQ(len, 0);
  uint32_t one[5] = {0, 0, 42, 0, 0};
  HuffmanCode::BuildLengths(one, 5, 15, lengths);
  EXPECT_EQ(lengths[2], 1);
  EXPECT_EQ(lengths[0] + lengths[1] + lengths[3] + lengths[4], 0);
}

TEST(HuffmanCode, CanonicalCodesCountUpwardsByLengthThenSymbol) {
  // Lengths {2, 1, 3, 3}: the one-bit code is 0, then 10, 110 and 111.
  const uint8_t lengths[4] = {2, 1, 3, 3};
  uint16_t codes[4];
  HuffmanCode::AssignCodes(lengths, 4, codes);
  EXPECT_EQ(codes[0], 0b10);
  EXPECT_EQ(codes[1], 0b0);
  EXPECT_EQ(codes[2], 0b110);
  EXPECT_EQ(codes[3], 0b111);
  // Symbols without a length are passed over.
  const uint8_t sparse[5] = {0, 2, 0, 1, 2};
  uint16_t sparseCodes[5];
  HuffmanCode::AssignCodes(sparse, 5, sparseCodes);
  EXPECT_EQ(sparseCodes[3], 0b0);
  EXPECT_EQ(sparseCodes[1], 0b10);
  EXPECT_EQ(sparseCodes[4], 0b11);
}

}  // namespace
