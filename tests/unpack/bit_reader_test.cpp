#include "unpack/bit_reader.h"

#include <gtest/gtest.h>

namespace {

void Load(BitReader& reader, std::initializer_list<uint8_t> bytes) {
  std::vector<uint8_t> data(bytes);
  reader.ResetOnto(data.data(), static_cast<int>(data.size()));
}

TEST(BitReader, PeekReadsSixteenBitsMostSignificantFirst) {
  BitReader reader;
  Load(reader, {0xA5, 0x3C, 0xF0});
  EXPECT_EQ(reader.PeekBits(), 0xA53Cu);
  // Three bits in, the field starts with bit 4 of the first byte:
  // 0xA53CF0 = 1010 0101 0011 1100 1111 0000 -> skip 101 -> 0 0101 0011 1100 111.
  reader.SkipBits(3);
  EXPECT_EQ(reader.PeekBits(), 0x29E7u);
  EXPECT_EQ(reader.bytePos, 0);
  EXPECT_EQ(reader.bitPos, 3);
}

TEST(BitReader, SkipAndAlign) {
  BitReader reader;
  Load(reader, {0xFF, 0x00, 0x81, 0x7E});
  reader.SkipBits(0);
  reader.AlignToByte();
  EXPECT_EQ(reader.bytePos, 0);
  EXPECT_EQ(reader.bitPos, 0);

  reader.SkipBits(13);
  EXPECT_EQ(reader.bytePos, 1);
  EXPECT_EQ(reader.bitPos, 5);
  reader.AlignToByte();
  EXPECT_EQ(reader.bytePos, 2);
  EXPECT_EQ(reader.bitPos, 0);
  EXPECT_EQ(reader.PeekBits(), 0x817Eu);
  reader.SkipBits(16);
  EXPECT_EQ(reader.bytePos, 4);
}

TEST(BitReader, NeverReadsOutsideItsAllocation) {
  BitReader reader;
  // A new reader's buffer reads as zeros, also in the slack after it.
  reader.bytePos = BitReader::BUFFER_SIZE;
  EXPECT_EQ(reader.PeekBits(), 0u);
  // Positions past the slack, or negative ones, read zeros instead of memory.
  reader.buffer[BitReader::BUFFER_SIZE - 1] = 0xFF;
  reader.bytePos = BitReader::BUFFER_SIZE + BitReader::BUFFER_SLACK;
  EXPECT_EQ(reader.PeekBits(), 0u);
  reader.bytePos = -1;
  EXPECT_EQ(reader.PeekBits(), 0u);
}

}  // namespace
