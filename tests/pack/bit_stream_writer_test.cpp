#include "pack/bit_stream_writer.h"

#include <gtest/gtest.h>

namespace {

TEST(BitStreamWriter, FieldsGoOutMostSignificantBitFirst) {
  BitStreamWriter w;
  w.WriteBits(0b101, 3);
  w.WriteBits(0x1234, 16);  // spans three bytes: high bits in the earlier byte
  w.WriteBits(0, 0);
  EXPECT_EQ(w.BitCount(), 19u);
  w.AlignToByte();
  EXPECT_EQ(w.BitCount(), 24u);
  // 101 0001 0010 0011 0100 00000 -> 1010 0010 | 0100 0110 | 1000 0000
  EXPECT_EQ(w.Bytes(), (std::vector<uint8_t>{0xA2, 0x46, 0x80}));
  w.AlignToByte();  // already aligned: nothing added
  EXPECT_EQ(w.BitCount(), 24u);
}

TEST(BitStreamWriter, WideFieldsAndTakingBytesKeepsTheUnfinishedOne) {
  BitStreamWriter w;
  w.WriteBits(1, 1);
  w.WriteBits(0xFFFFFFFFu, 32);
  w.WriteBits(0x12345678u, 32);
  w.WriteBits(0b11, 2);
  std::vector<uint8_t> taken;
  w.TakeBytes(&taken);
  // 1, 32 ones, then 0x12345678 shifted by one bit: 67 bits, 8 whole bytes.
  EXPECT_EQ(taken, (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0x89, 0x1A, 0x2B, 0x3C}));
  EXPECT_EQ(w.BitCount(), 3u);
  w.AlignToByte();
  w.TakeBytes(&taken);
  EXPECT_EQ(taken.back(), 0b01100000);  // the last bit of 0x...78, then 11, then padding
}

}  // namespace
