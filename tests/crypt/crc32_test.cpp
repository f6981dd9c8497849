/*
 * Checks Crc32 against published check values and against BytewiseCrc, a bit-at-a-time model, at
 * start offsets 0 to 15 and lengths on both sides of 8, 16, 64 and 128 bytes. The first two checks
 * show that Of equals the inverted Update started from all ones.
 */
#include "crypt/crc32.h"

#include <gtest/gtest.h>

#include <vector>

#include "test_files.h"

namespace {

// Reference model: eight shift-and-xor rounds per byte, low bit first, with no inversion at either
// end, so it is compared with Update's raw register.
uint32_t BytewiseCrc(uint32_t crc, const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; i++) {
    crc ^= p[i];
    for (int k = 0; k < 8; k++) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return crc;
}

TEST(Crc32, PublishedCheckValue) {
  EXPECT_EQ(~Crc32::Update(0xFFFFFFFF, "123456789", 9), 0xCBF43926u);
  EXPECT_EQ(Crc32::Of("123456789", 9), 0xCBF43926u);
  // Vectors of the IEEE 802.3 CRC in common use.
  EXPECT_EQ(Crc32::Of("", 0), 0u);
  EXPECT_EQ(Crc32::Of("a", 1), 0xE8B7BE43u);
  EXPECT_EQ(Crc32::Of("The quick brown fox jumps over the lazy dog", 43), 0x414FA339u);
}

TEST(Crc32, LengthZeroKeepsValue) { EXPECT_EQ(Crc32::Update(0x12345678, "x", 0), 0x12345678u); }

TEST(Crc32, FastStepsMatchBytewiseAtEveryAlignmentAndLength) {
  std::vector<uint8_t> data = RandomBytes(4200, 12345);
  for (size_t start = 0; start < 16; start++)
    for (size_t length : {0, 1, 7, 8, 9, 15, 16, 17, 63, 64, 65, 79, 80, 127, 128, 129, 255, 1000, 4096}) {
      const uint8_t* p = data.data() + start;
      EXPECT_EQ(Crc32::Update(0xFFFFFFFF, p, length), BytewiseCrc(0xFFFFFFFF, p, length))
          << "start " << start << " length " << length;
      // Any running value, and a buffer split in two.
      uint32_t split = Crc32::Update(Crc32::Update(0x1234567, p, length / 3), p + length / 3, length - length / 3);
      // Cutting at length / 3 also covers an empty first part (lengths 0, 1 and 2) and cut points
      // that are not aligned, all against one unsplit reference.
      EXPECT_EQ(split, BytewiseCrc(0x1234567, p, length)) << "split, length " << length;
    }
}

}  // namespace
