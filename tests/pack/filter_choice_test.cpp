/*
 * Checks how entries are sorted for filtering. `DetectEntryLayout` reads BMP and WAV headers into
 * a kind, a data range and a unit. `ClassifySegment` picks a standard filter for a 64 KiB segment
 * of code, noise, text or fixed-size records. `ClassifySoundBlock` decides whether 16-bit sound
 * gains from a predictor.
 */
#include "pack/filter_choice.h"

#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "pack/sample_data.h"

namespace {

TEST(FilterChoice, BmpHeadersGiveTheRowLayout) {
  Bytes h = BmpHeader(10, 4, 24, 0);
  // The file size 54 + 128 covers the header plus exactly four padded rows.
  EntryLayout a = DetectEntryLayout(h.data(), h.size(), 54 + 128);
  EXPECT_EQ(a.kind, EntryLayout::Kind::Image);
  EXPECT_EQ(a.dataStart, 54u);
  EXPECT_EQ(a.dataEnd, 54u + 4 * 32);  // 30 bytes a row, padded to 32
  EXPECT_EQ(a.unit, 32u);
  // A negative height (rows stored top down) yields the same data range as a positive one.
  EntryLayout topDown = DetectEntryLayout(BmpHeader(10, -4, 24, 0).data(), 54, 1000);
  EXPECT_EQ(topDown.dataEnd, 54u + 128);
  // When the file is shorter than the rows claim, the range ends at the file size.
  EXPECT_EQ(DetectEntryLayout(h.data(), h.size(), 100).dataEnd, 100u);  // a cut file
  // Compressed bitmaps, 8-bit pixels and a header cut to 20 bytes all fall back to Generic.
  EXPECT_EQ(DetectEntryLayout(BmpHeader(10, 4, 24, 1).data(), 54, 1000).kind, EntryLayout::Kind::Generic);
  EXPECT_EQ(DetectEntryLayout(BmpHeader(10, 4, 8, 0).data(), 54, 1000).kind, EntryLayout::Kind::Generic);
  EXPECT_EQ(DetectEntryLayout(h.data(), 20, 1000).kind, EntryLayout::Kind::Generic);
}

TEST(FilterChoice, WavHeadersGiveTheFrameLayout) {
  // 12 for RIFF/WAVE, 8 + 6 for the LIST chunk (5 bytes padded to even), 8 + 16 for "fmt ", and 8
  // for the "data" header: samples start at 58.
  Bytes w(12 + 8 + 6 + 8 + 16 + 8, 0);
  memcpy(w.data(), "RIFF", 4);
  memcpy(w.data() + 8, "WAVE", 4);
  memcpy(w.data() + 12, "LIST", 4);  // a chunk before the format, odd-sized
  Put32(w, 16, 5);
  memcpy(w.data() + 26, "fmt ", 4);
  Put32(w, 30, 16);
  Put16(w, 34, 1);
  Put16(w, 36, 2);
  Put16(w, 46, 4);   // frame: 2 channels of 16 bits
  Put16(w, 48, 16);
  memcpy(w.data() + 50, "data", 4);
  Put32(w, 54, 4000);
  EntryLayout a = DetectEntryLayout(w.data(), w.size(), 58 + 4000);
  EXPECT_EQ(a.kind, EntryLayout::Kind::Audio);
  EXPECT_EQ(a.dataStart, 58u);
  EXPECT_EQ(a.dataEnd, 58u + 4000);
  EXPECT_EQ(a.unit, 4u);
  Put16(w, 34, 3);  // floating point samples are left alone
  EXPECT_EQ(DetectEntryLayout(w.data(), w.size(), 58 + 4000).kind, EntryLayout::Kind::Generic);
}

TEST(FilterChoice, SegmentsAreClassified) {
  Bytes calls = CodeLike(65536, false, 1);
  EXPECT_EQ(ClassifySegment(calls.data(), 65536, 0).type, StandardFilter::X86Call);
  Bytes both = CodeLike(65536, true, 2);
  EXPECT_EQ(ClassifySegment(both.data(), 65536, 1 << 20).type, StandardFilter::X86CallJump);

  Bytes noise = RandomBytes(65536, 3);
  EXPECT_EQ(ClassifySegment(noise.data(), 65536, 0).type, StandardFilter::None);

  std::string text;
  while (text.size() < 65536) text += "The quick brown fox jumps over the lazy dog, again and again. ";
  EXPECT_EQ(ClassifySegment(reinterpret_cast<const uint8_t*>(text.data()), 65536, 0).type, StandardFilter::None);

  // Records of 16 bytes: a counter, a scaled counter, a constant and noise.
  std::mt19937 rng(3);
  // 4096 records of 16 bytes fill the 65536-byte segment. The expected r0 of 16 is that record
  // width.
  Bytes records(65536);
  for (uint32_t i = 0; i < 4096; i++) {
    Put32(records, 16 * i, 100000 + i);
    Put32(records, 16 * i + 4, 7 * i);
    Put32(records, 16 * i + 8, 0xCAFE0000);
    Put32(records, 16 * i + 12, rng() & 0x0F0F);
  }
  FilterBlock r = ClassifySegment(records.data(), 65536, 0);
  EXPECT_EQ(r.type, StandardFilter::Delta);
  EXPECT_EQ(r.r0, 16u);
}

TEST(FilterChoice, SoundBlocksGetAPredictorWhenItHelps) {
  Bytes sound(60000);
  std::mt19937 rng(4);
  for (size_t i = 0; i < sound.size() / 2; i++)
    Put16(sound, 2 * i, static_cast<uint16_t>(static_cast<int16_t>(9000 * sin(static_cast<double>(i) * 0.01) + rng() % 64)));
  FilterBlock s = ClassifySoundBlock(sound.data(), 60000, 44, 2);
  EXPECT_NE(s.type, StandardFilter::None);
  EXPECT_EQ(s.r0, 2u);
  // Random bytes have no trend to predict, so no filter is chosen.
  sound = RandomBytes(sound.size(), 5);
  EXPECT_EQ(ClassifySoundBlock(sound.data(), 60000, 44, 2).type, StandardFilter::None);
}

}  // namespace
