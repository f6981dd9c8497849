#include "unpack/huffman_table.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "unpack/plain_huffman.h"

namespace {

// Decodes a field through the bit reader, as the LZ decoder's header reader does.
std::pair<uint32_t, int> DecodeThroughReader(const HuffmanTable& table, uint32_t field) {
  BitReader reader;
  uint8_t bytes[3] = {static_cast<uint8_t>(field >> 8), static_cast<uint8_t>(field), 0};
  reader.ResetOnto(bytes, 3);
  uint32_t symbol = table.DecodeSymbol(reader);
  return {symbol, reader.bytePos * 8 + reader.bitPos};
}

TEST(HuffmanTable, CanonicalCodesOfTheExample) {
  // Lengths {2, 1, 3, 3}: codes 10, 0, 110, 111.
  HuffmanTable table;
  uint8_t lengths[4] = {2, 1, 3, 3};
  table.BuildFromLengths(lengths, 4);
  struct Case {
    uint32_t field;
    uint32_t symbol;
    int bits;
  } cases[] = {{0x8000, 0, 2}, {0xBFFF, 0, 2}, {0x0000, 1, 1}, {0x7FFF, 1, 1},
               {0xC000, 2, 3}, {0xDFFF, 2, 3}, {0xE000, 3, 3}, {0xFFFF, 3, 3}};
  for (const Case& c : cases) {
    auto [symbol, bits] = DecodeThroughReader(table, c.field);
    EXPECT_EQ(symbol, c.symbol) << std::hex << c.field;
    EXPECT_EQ(bits, c.bits) << std::hex << c.field;
  }
}

TEST(HuffmanTable, AllZeroLengthsGiveSymbolZeroInFifteenBits) {
  HuffmanTable table;
  std::vector<uint8_t> lengths(299, 0);
  table.BuildFromLengths(lengths.data(), 299);
  for (uint32_t field : {0x0000u, 0x1234u, 0xFFFFu}) {
    auto [symbol, bits] = DecodeThroughReader(table, field);
    EXPECT_EQ(symbol, 0u);
    EXPECT_EQ(bits, 15);
  }
}

TEST(HuffmanTable, TwoOneBitSymbols) {
  HuffmanTable table;
  uint8_t lengths[5] = {0, 1, 0, 1, 0};
  table.BuildFromLengths(lengths, 5);
  EXPECT_EQ(table.limits[1], 0xFFFFu);
  EXPECT_EQ(DecodeThroughReader(table, 0x7FFF), std::make_pair(1u, 1));
  EXPECT_EQ(DecodeThroughReader(table, 0x8000), std::make_pair(3u, 1));
  EXPECT_EQ(DecodeThroughReader(table, 0xFFFF), std::make_pair(3u, 1));
}

// Every 16-bit field, for complete, incomplete, over-subscribed and long-code
// length lists and every lookup width: the lookup path and the long-code path
// give what the plain walk over the limits gives.
TEST(HuffmanTable, EveryFieldMatchesThePlainWalk) {
  std::vector<std::vector<uint8_t>> lists = {
      {2, 1, 3, 3},
      {1, 1, 1},                                    // over-subscribed
      {0, 0, 4, 0, 0},                              // incomplete
      {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 15},
      {15, 15, 14, 0, 13, 12, 11},                  // only long codes
      {16 + 3, 32 + 3, 3, 3, 3, 3, 3, 3},           // lengths taken modulo 16
  };
  std::mt19937 random(29);
  for (int alphabet : {20, 28, 60, 299})
    for (int round = 0; round < 12; round++) {
      std::vector<uint8_t> lengths(alphabet);
      int top = 1 + round;
      for (auto& l : lengths) l = static_cast<uint8_t>(random() % (top + 1));
      lists.push_back(lengths);
    }
  lists.push_back(std::vector<uint8_t>(299, 0));  // no codes at all
  for (const auto& lengths : lists) {
    PlainHuffman plain;
    plain.Build(lengths.data(), static_cast<int>(lengths.size()));
    // Every lookup width, since the decoder gives each table its own.
    for (int width = 1; width <= HuffmanTable::MAX_LOOKUP_BITS; width++) {
      HuffmanTable table(width);
      table.BuildFromLengths(lengths.data(), static_cast<int>(lengths.size()));
      for (uint32_t field = 0; field <= 0xFFFF; field++) {
        uint32_t entry = table.DecodeField(field);
        auto [symbol, bits] = plain.Decode(field);
        ASSERT_EQ(entry >> 4, symbol) << "width " << width << " field " << std::hex << field << " list size "
                                      << lengths.size();
        ASSERT_EQ(static_cast<int>(entry & 15), bits) << "width " << width << " field " << std::hex << field;
      }
    }
  }
}

}  // namespace
