// The PPM block header, the range decoder on hand-made bytes, and how the
// model fails and recovers. Conformance of the model itself is in
// ppm_conformance_test.cpp.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/resource.h>

#include "ppm_coders.h"
#include "test_files.h"
#include "unpack/ppm_model.h"

namespace {

using Decoder = RangeDecoder<MemorySource>;

struct HeaderCase {
  Bytes header;  // flag byte and what follows it, before the code bytes
  bool decodes;
  int order;   // when it decodes
  int escape;  // afterwards, starting from 2
};

TEST(PpmHeaderTest, FlagsOrderMemoryAndEscape) {
  const HeaderCase cases[] = {
      {{0xA0, 0x00}, false, 0, 2},           // order code 0 is order 1: refused
      {{0xA1, 0x00}, true, 2, 2},            // order 2, 1 MB
      {{0xAF, 0x02}, true, 16, 2},           // codes 0 to 15 give orders 1 to 16
      {{0xB0, 0x00}, true, 19, 2},           // then steps of 3
      {{0xBF, 0x00}, true, 64, 2},
      {{0xE5, 0x03, 0x07}, true, 6, 7},      // new escape byte after the memory byte
      {{0x80}, false, 0, 2},                 // continuation without a model
      {{0xC0, 0x09}, false, 0, 2},           // the same; the escape byte is not reached
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.header));
    Bytes stream = c.header;
    Append(stream, {0x12, 0x34, 0x56, 0x78, 0, 0, 0, 0});
    MemorySource source(stream);
    Decoder coder(&source);
    PpmModel model;
    int escape = 2;
    EXPECT_EQ(model.StartBlock(coder, &escape), c.decodes);
    EXPECT_EQ(escape, c.escape);
    if (!c.decodes) continue;
    EXPECT_EQ(model.Order(), c.order);
    EXPECT_EQ(model.memory.size, static_cast<uint32_t>(c.header[1] + 1) << 20);
    EXPECT_EQ(coder.code, 0x12345678u);
    EXPECT_EQ(source.pos, c.header.size() + 4);
  }
}

TEST(PpmHeaderTest, LaterHeadersKeepOrReplaceTheModel) {
  PpmModel model;
  int escape = 2;
  auto start = [&](Bytes header) {
    Append(header, {0, 0, 0, 0});
    MemorySource source(header);
    Decoder coder(&source);
    return model.StartBlock(coder, &escape);
  };
  ASSERT_TRUE(start({0xA5, 0x00}));
  const uint8_t* heap = model.memory.base;
  EXPECT_TRUE(start({0x80}));  // continues
  EXPECT_EQ(model.Order(), 6);
  EXPECT_TRUE(start({0xA3, 0x00}));  // same memory: the heap stays
  EXPECT_EQ(model.memory.base, heap);
  EXPECT_EQ(model.Order(), 4);
  EXPECT_TRUE(start({0xA3, 0x01}));  // another size
  EXPECT_EQ(model.memory.size, 2u << 20);
  // Back and forth: the larger block serves both sizes, so that a stream of
  // such headers costs no allocation each.
  const uint8_t* larger = model.memory.base;
  for (int i = 0; i < 3; i++) {
    EXPECT_TRUE(start({0xA3, 0x00}));
    EXPECT_EQ(model.memory.size, 1u << 20);
    EXPECT_EQ(model.memory.base, larger);
    EXPECT_TRUE(start({0xA3, 0x01}));
    EXPECT_EQ(model.memory.base, larger);
  }
  EXPECT_FALSE(start({0xA0, 0x01}));  // order 1 frees the memory
  EXPECT_EQ(model.memory.size, 0u);
  EXPECT_FALSE(start({0x80}));
}

// Hand-worked: the first symbol comes from the order-0 context, 256 symbols
// of frequency 1 and a total of 257, so each symbol owns 0xFFFFFFFF / 257 =
// 0xFF00FF of the first range. Code 0x50AF50AF = 81 * 0xFF00FF is the
// start of symbol 81.
TEST(PpmModelTest, FirstSymbolFromTheOrderZeroContext) {
  Bytes stream = {0xA1, 0x00, 0x50, 0xAF, 0x50, 0xAF, 0, 0, 0, 0};
  MemorySource source(stream);
  Decoder coder(&source);
  PpmModel model;
  int escape = 2;
  ASSERT_TRUE(model.StartBlock(coder, &escape));
  EXPECT_EQ(model.DecodeByte(coder), 'Q');
}

// Code 0xFFFFFFFF counts 0xFFFFFFFF / 0xFF00FF = 257 in the order-0
// context: beyond its total. The byte fails, and so does the model until a
// header resets it.
TEST(PpmModelTest, InconsistentDataStopsTheModelUntilAReset) {
  PpmModel model;
  int escape = 2;
  Bytes stream = {0xA1, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0x50, 0xAF, 0x50, 0xAF,
                  0xA1, 0x00, 0x50, 0xAF, 0x50, 0xAF, 0, 0, 0, 0};
  MemorySource source(stream);
  Decoder coder(&source);
  ASSERT_TRUE(model.StartBlock(coder, &escape));
  EXPECT_EQ(model.DecodeByte(coder), -1);
  EXPECT_EQ(model.DecodeByte(coder), -1);
  EXPECT_FALSE(model.StartBlock(coder, &escape));  // continuation refused
  source.pos = 11;
  ASSERT_TRUE(model.StartBlock(coder, &escape));
  EXPECT_EQ(model.DecodeByte(coder), 'Q');
}

// Hand-worked, the cut that keeps the coder free of carries. Code
// 0x00FFF900: a range divided into 0x80000 parts has 0x1FFF per part, and
// the code lies in part 2048 = [0xFFF800, 0x1001FFF). That part straddles
// the 2^24 boundary of low, so normalising cuts the range to the 0x800
// below the boundary before shifting one byte in: low 0xFFF80000, range
// 0x80000, code 0xFFF90000. Divided into 8, each part is 0x10000 and the
// code lies in part 1 (without the cut: 0x3FFE0 per part, part 0).
TEST(RangeDecoderTest, CutsARangeThatStraddlesAByteBoundary) {
  Bytes stream = {0x00, 0xFF, 0xF9, 0x00, 0x00, 0xAA};
  MemorySource source(stream);
  Decoder coder(&source);
  coder.Start();
  EXPECT_EQ(coder.GetCount(0x80000), 2048u);
  coder.Consume(2048, 2049);
  EXPECT_EQ(coder.range, 0x1FFFu);
  coder.Normalise();
  EXPECT_EQ(source.pos, 5u);
  EXPECT_EQ(coder.low, 0xFFF80000u);
  EXPECT_EQ(coder.range, 0x80000u);
  EXPECT_EQ(coder.GetCount(8), 1u);
}

// Binary decisions take the low part for the symbol: with the bound at
// 0x3000 of 0x4000, the split lies at (0xFFFFFFFF >> 14) * 0x3000 =
// 0xBFFFD000.
TEST(RangeDecoderTest, BinaryDecisionSplitsAtTheBound) {
  for (uint32_t code : {0xBFFF0000u, 0xC0000000u}) {
    Bytes stream = {static_cast<uint8_t>(code >> 24), static_cast<uint8_t>(code >> 16), 0, 0, 0, 0};
    MemorySource source(stream);
    Decoder coder(&source);
    coder.Start();
    bool hit = coder.DecodeBinary(0x3000);
    EXPECT_EQ(hit, code < 0xBFFFD000u) << std::hex << code;
    EXPECT_EQ(coder.range, hit ? 0x3FFFFu * 0x3000 : 0x3FFFFu * 0x1000);
  }
}

// Asks for a 256 MB model with the address space limited to what the
// process uses now plus 64 MB.
void StartWithLittleMemory() {
  rlimit limit;
  limit.rlim_cur = rlim_t{64} << 20;
  FILE* statm = fopen("/proc/self/statm", "r");
  unsigned long pages = 0;
  if (statm != nullptr && fscanf(statm, "%lu", &pages) == 1) limit.rlim_cur += pages * 4096;
  limit.rlim_max = limit.rlim_cur;
  setrlimit(RLIMIT_AS, &limit);
  Bytes stream = {0xA1, 0xFF, 0, 0, 0, 0};
  MemorySource source(stream);
  Decoder coder(&source);
  PpmModel model;
  int escape = 2;
  model.StartBlock(coder, &escape);
}

// Model memory that cannot be had ends the run with exit code 8, never
// with a crash.
TEST(PpmModelDeathTest, MemoryThatCannotBeHadIsOutOfMemory) {
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "the sanitizer's allocator cannot be limited";
#endif
#endif
  EXPECT_EXIT(StartWithLittleMemory(), testing::ExitedWithCode(8), "");
}

}  // namespace
