#include "pack/bit_stream_writer.h"

#include <gtest/gtest.h>

#include <random>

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

TEST(BitStreamWriter, ARunWritesWhatWriteBitsWouldAndHandsTheStateBack) {
  // Fields of every width, at every bit offset, some in runs and some not,
  // with bytes taken in between; a second writer takes them all one by one.
  BitStreamWriter mixed, plain;
  std::vector<uint8_t> fromMixed, fromPlain;
  std::mt19937 rng(7);
  for (int round = 0; round < 40; round++) {
    int fields = 1 + round * 37 % 300;
    {
      BitStreamWriter::Run run(&mixed, static_cast<size_t>(fields) * 4);
      for (int i = 0; i < fields; i++) {
        uint32_t r = rng();
        int count = static_cast<int>(r >> 27);  // 0..31
        uint32_t value = count == 0 ? 0 : (r >> 3) & ((1u << count) - 1);
        run.WriteBits(value, count);
        plain.WriteBits(value, count);
      }
    }
    mixed.WriteBits(0xFFFFFFFFu, 32);
    plain.WriteBits(0xFFFFFFFFu, 32);
    mixed.WriteBits(round, 5);  // the writer masks its fields
    plain.WriteBits(round & 31, 5);
    ASSERT_EQ(mixed.BitCount(), plain.BitCount()) << "round " << round;
    if (round % 7 == 3) {
      mixed.TakeBytes(&fromMixed);
      plain.TakeBytes(&fromPlain);
    }
  }
  mixed.AlignToByte();
  plain.AlignToByte();
  mixed.TakeBytes(&fromMixed);
  plain.TakeBytes(&fromPlain);
  EXPECT_EQ(fromMixed, fromPlain);
}

}  // namespace
