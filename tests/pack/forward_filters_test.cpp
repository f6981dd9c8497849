// Every forward transform followed by the decoder's native filter must give
// back the original bytes. The filter runs the way a decoder meets it: the
// packer's bytecode is parsed (so it must be recognised as the standard
// program), registers and globals are set as the scheduler sets them, and the
// output is taken from the global output fields.
#include "pack/forward_filters.h"

#include <gtest/gtest.h>

#include <math.h>

#include <random>
#include <vector>

#include "pack/filter_bytecode.h"
#include "test_files.h"
#include "unpack/filter_vm.h"

namespace {

// Runs the decoder's filter of `type` on `block` as a pending block of an
// entry with `offset` bytes written before it.
Bytes Decode(StandardFilter type, const Bytes& block, uint32_t r0, uint32_t r1, uint32_t offset = 0) {
  FilterVM vm;
  FilterProgram program;
  Bytes code = StandardFilterBytecode(type);
  vm.ParseProgram(code.data(), static_cast<uint32_t>(code.size()), program);
  EXPECT_EQ(program.commands[0].opcode, FilterVM::OP_STANDARD);
  uint32_t length = static_cast<uint32_t>(block.size());
  uint32_t regs[7] = {r0, r1, 0, vm::GLOBAL_BASE, length, 0, offset};
  for (int i = 0; i < 7; i++) program.initRegs[i] = regs[i];
  uint8_t globals[vm::FIXED_GLOBALS] = {};
  for (int i = 0; i < 7; i++)
    for (int b = 0; b < 4; b++) globals[4 * i + b] = static_cast<uint8_t>(regs[i] >> (8 * b));
  for (int b = 0; b < 4; b++) {
    globals[0x1C + b] = static_cast<uint8_t>(length >> (8 * b));
    globals[0x24 + b] = static_cast<uint8_t>(offset >> (8 * b));
  }
  program.globalData.Append(globals, sizeof globals);
  vm.PlaceInMemory(0, block.data(), length);
  vm.RunVmProgram(program);
  return Bytes(program.outputData, program.outputData + program.outputSize);
}

// Machine-code-like bytes: calls and jumps with displacements of every kind
// the decoder distinguishes, between random filler.
Bytes CodeLike(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b = RandomBytes(n, seed + 1);
  const uint32_t displacements[] = {0, 1, 5, 0xFFFFFFFF, 0xFFFFFFFB, 0x00FFFFFF, 0x01000000, 0x80000000,
                                    0x7FFFFFFF, 0xFF000000, 0xFFFFF000, 0x1234};
  for (size_t p = 0; p + 5 <= n; p += 3 + rng() % 20) {
    b[p] = (rng() & 1) ? 0xE8 : 0xE9;
    uint32_t d = (rng() & 3) ? displacements[rng() % 12] : static_cast<uint32_t>(rng() % 4000) - 2000;
    if ((rng() & 7) == 0) d = static_cast<uint32_t>(-static_cast<int32_t>(p + 1));  // a = -q
    for (int i = 0; i < 4; i++) b[p + 1 + static_cast<size_t>(i)] = static_cast<uint8_t>(d >> (8 * i));
  }
  return b;
}

TEST(ForwardFilters, X86RoundTrips) {
  for (bool jumps : {false, true})
    for (uint32_t offset : {0u, 1u, 4096u, 0x00FFFFF0u, 0x01000000u, 0x7FFFFF00u})
      for (size_t n : {0, 4, 5, 6, 9, 1000, 70000}) {
        Bytes original = CodeLike(n, static_cast<uint32_t>(n + offset));
        Bytes coded = original;
        bool exact = ForwardX86(coded.data(), static_cast<uint32_t>(n), offset, jumps);
        if (offset < 0x40000000) {
          EXPECT_TRUE(exact) << "offset " << offset;
        }
        if (!exact) continue;
        Bytes decoded = Decode(jumps ? StandardFilter::X86CallJump : StandardFilter::X86Call, coded, 0, 0, offset);
        EXPECT_EQ(decoded, original) << "jumps " << jumps << " offset " << offset << " n " << n;
      }
}

TEST(ForwardFilters, X86ChangesCallsIntoAbsoluteAddresses) {
  // A call at 3 to displacement 4, in a block 0x1000 bytes into the entry:
  // the target 0x1000 + 4 + 4 is what the packer stores.
  Bytes block = {0x90, 0x90, 0x90, 0xE8, 0x04, 0, 0, 0, 0x90};
  ASSERT_TRUE(ForwardX86(block.data(), 9, 0x1000, false));
  EXPECT_EQ(block, (Bytes{0x90, 0x90, 0x90, 0xE8, 0x08, 0x10, 0, 0, 0x90}));
}

TEST(ForwardFilters, DeltaRoundTrips) {
  for (uint32_t channels : {1u, 2u, 3u, 4u, 7u, 32u})
    for (size_t n : {0, 1, 31, 1000, 0x1DFFF}) {
      Bytes original = RandomBytes(n, channels * 7 + static_cast<uint32_t>(n));
      Bytes coded(n);
      ForwardDelta(original.data(), static_cast<uint32_t>(n), channels, coded.data());
      EXPECT_EQ(Decode(StandardFilter::Delta, coded, channels, 0), original) << channels << " " << n;
    }
}

TEST(ForwardFilters, RgbRoundTrips) {
  struct Case {
    uint32_t rowBytes, greenPos;
    size_t length;
  };
  const Case cases[] = {{6, 0, 60},      {9, 0, 100},     {9, 1, 100},        {30, 2, 3000},
                        {5760, 0, 0x1DFFF}, {300, 0, 299}, {12, 5, 12 * 40 + 7}, {6, 0, 5}};
  for (const Case& t : cases)
    for (int smooth = 0; smooth < 2; smooth++) {
      Bytes original = RandomBytes(t.length, t.rowBytes + static_cast<uint32_t>(smooth));
      if (smooth)
        for (size_t i = 0; i < t.length; i++)
          original[i] = static_cast<uint8_t>(128 + 100 * sin(static_cast<double>(i % t.rowBytes) / 50.0 + static_cast<double>(i / t.rowBytes) / 9.0) + (original[i] & 3));
      Bytes coded(t.length);
      ASSERT_TRUE(ForwardRgb(original.data(), static_cast<uint32_t>(t.length), t.rowBytes, t.greenPos, coded.data()));
      EXPECT_EQ(Decode(StandardFilter::Rgb, coded, t.rowBytes, t.greenPos), original)
          << t.rowBytes << " " << t.greenPos << " " << t.length;
    }
  Bytes out(16);
  EXPECT_FALSE(ForwardRgb(out.data(), 16, 8, 0, out.data()));  // rows the decoder cannot mirror
  EXPECT_FALSE(ForwardRgb(out.data(), 16, 3, 0, out.data()));
}

TEST(ForwardFilters, AudioRoundTrips) {
  for (uint32_t channels : {1u, 2u, 4u, 6u})
    for (size_t n : {0, 1, 33, 5000, 0x1DFFF}) {
      Bytes original(n);
      std::mt19937 rng(static_cast<uint32_t>(n) + channels);
      for (size_t i = 0; i < n; i++) {
        double s = 12000 * sin(static_cast<double>(i / channels) * 0.03) + static_cast<int>(rng() % 200) - 100;
        int16_t v = static_cast<int16_t>(s);
        original[i] = static_cast<uint8_t>((i % 2) ? (v >> 8) : v);
      }
      Bytes coded(n);
      ForwardAudio(original.data(), static_cast<uint32_t>(n), channels, coded.data());
      EXPECT_EQ(Decode(StandardFilter::Audio, coded, channels, 0), original) << channels << " " << n;
      Bytes noise = RandomBytes(n, 99);
      ForwardAudio(noise.data(), static_cast<uint32_t>(n), channels, coded.data());
      EXPECT_EQ(Decode(StandardFilter::Audio, coded, channels, 0), noise) << channels << " " << n;
    }
}

}  // namespace
