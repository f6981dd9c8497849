// The native standard filters on blocks whose results are worked out by hand,
// and on hostile register values that must not move any access outside the
// machine's memory (the sanitizer build checks that).
#include "unpack/standard_filters.h"

#include <gtest/gtest.h>
#include <string.h>

#include <random>
#include <vector>

#include "unpack/filter_vm.h"

namespace {

using Bytes = std::vector<uint8_t>;

uint32_t Load32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

struct Memory {
  FilterVM vm;
  uint32_t regs[8] = {};

  Memory() { vm.EnsureMemory(); }
  uint8_t* Base() { return vm.Memory(); }
  // Places the block at 0, sets R4 to its length, runs, and returns `length`
  // bytes from `outputAt`.
  Bytes Run(StandardFilter type, const Bytes& block, uint32_t outputAt, uint32_t outputLength) {
    vm.PlaceInMemory(0, block.data(), static_cast<uint32_t>(block.size()));
    regs[4] = static_cast<uint32_t>(block.size());
    RunStandardFilter(type, Base(), regs);
    return Bytes(Base() + outputAt, Base() + outputAt + outputLength);
  }
  uint32_t OutputPos() { return Load32(Base() + vm::GLOBAL_BASE + vm::GLOBAL_BLOCK_POS); }
  uint32_t OutputLength() { return Load32(Base() + vm::GLOBAL_BASE + vm::GLOBAL_BLOCK_LENGTH); }
};

// Plain transcriptions of the filters, one byte and one lane at a time, for
// comparison with the native routines, which take words and lanes together.
namespace reference {

int Abs(int v) { return v < 0 ? -v : v; }

void X86(uint8_t* m, uint32_t n, uint32_t offset, bool jumps) {
  if (n >= 0x3C000 || n < 5) return;
  for (uint32_t p = 0; p < n - 4;) {
    uint8_t b = m[p++];
    if (b != 0xE8 && !(jumps && b == 0xE9)) continue;
    int32_t a = static_cast<int32_t>(Load32(m + p));
    uint32_t q = p + offset, v = static_cast<uint32_t>(a);
    bool store = false;
    if (a < 0 && static_cast<int32_t>(v + q) >= 0) {
      v += 0x1000000;
      store = true;
    } else if (a >= 0 && a < 0x1000000) {
      v -= q;
      store = true;
    }
    if (store)
      for (int k = 0; k < 4; k++) m[p + static_cast<uint32_t>(k)] = static_cast<uint8_t>(v >> (8 * k));
    p += 4;
  }
}

void Delta(uint8_t* m, uint32_t n, uint32_t c) {
  uint32_t s = 0;
  for (uint32_t k = 0; k < c; k++) {
    uint8_t prev = 0;
    for (uint64_t d = n + k; d < 2ull * n; d += c) {
      prev = static_cast<uint8_t>(prev - m[s++]);
      m[d] = prev;
    }
  }
}

void Rgb(uint8_t* m, uint32_t n, uint32_t r0, uint32_t g0) {
  int64_t w = static_cast<int64_t>(r0) - 3;
  uint8_t* out = m + n;
  uint32_t s = 0;
  for (uint32_t k = 0; k < 3; k++) {
    int prev = 0;
    for (uint32_t i = k; i < n; i += 3) {
      int pred = prev;
      if (static_cast<int64_t>(i) - w >= 3) {
        int up = out[i - w], upLeft = out[i - w - 3];
        int guess = prev + up - upLeft;
        int pa = Abs(guess - prev), pb = Abs(guess - up), pc = Abs(guess - upLeft);
        pred = (pa <= pb && pa <= pc) ? prev : (pb <= pc ? up : upLeft);
      }
      prev = (pred - m[s++]) & 0xFF;
      out[i] = static_cast<uint8_t>(prev);
    }
  }
  for (uint64_t i = g0; i + 2 < n; i += 3) {
    out[i] = static_cast<uint8_t>(out[i] + out[i + 1]);
    out[i + 2] = static_cast<uint8_t>(out[i + 2] + out[i + 1]);
  }
}

void Audio(uint8_t* m, uint32_t n, uint32_t c) {
  uint32_t s = 0;
  for (uint32_t k = 0; k < c && k < n; k++) {
    int prevByte = 0, prevDelta = 0, d1 = 0, d2 = 0, d3 = 0, k1 = 0, k2 = 0, k3 = 0;
    uint32_t dif[7] = {}, count = 0;
    for (uint64_t i = k; i < n; i += c) {
      d3 = d2;
      d2 = prevDelta - d1;
      d1 = prevDelta;
      int pred = ((8 * prevByte + k1 * d1 + k2 * d2 + k3 * d3) >> 3) & 0xFF;
      int cur = m[s++];
      m[n + i] = static_cast<uint8_t>(pred - cur);
      prevDelta = static_cast<int8_t>(static_cast<uint8_t>(m[n + i] - prevByte));
      prevByte = m[n + i];
      int d = static_cast<int8_t>(cur) * 8;
      const int e[7] = {d, d - d1, d + d1, d - d2, d + d2, d - d3, d + d3};
      for (int j = 0; j < 7; j++) dif[j] += static_cast<uint32_t>(Abs(e[j]));
      if ((count & 0x1F) == 0) {
        int best = 0;
        for (int j = 1; j < 7; j++)
          if (dif[j] < dif[best]) best = j;
        for (uint32_t& x : dif) x = 0;
        int* weights[3] = {&k1, &k2, &k3};
        if (best != 0) {
          int& kk = *weights[(best - 1) / 2];
          if (best % 2 == 1 && kk >= -16) kk--;
          if (best % 2 == 0 && kk < 16) kk++;
        }
      }
      count++;
    }
  }
}

uint32_t CaseRestore(uint8_t* m, uint32_t n) {
  uint32_t d = n;
  for (uint32_t s = 0; s < n;) {
    uint8_t b = m[s++];
    if (b == 2 && s < n) {
      b = m[s++];
      if (b != 2) b = static_cast<uint8_t>(b - 32);
    }
    m[d++] = b;
  }
  return d - n;
}

}  // namespace reference

TEST(StandardFilters, NativeRoutinesMatchPlainTranscriptions) {
  std::mt19937 rng32(12345);
  auto rng = [&rng32]() { return static_cast<uint32_t>(rng32()); };
  const uint32_t lengths[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 33, 100, 257, 1000, 5761, 30000};
  for (int round = 0; round < 4; round++)
    for (uint32_t n : lengths) {
      Bytes block(n);
      for (uint8_t& b : block) {
        uint32_t r = rng() % 16;
        b = r == 0 ? 0xE8 : r == 1 ? 0xE9 : r == 2 ? 2 : r < 6 ? static_cast<uint8_t>(rng() % 3 == 0 ? 0xFF : 0) : static_cast<uint8_t>(rng());
      }
      struct Run {
        StandardFilter type;
        uint32_t r0, r1, r6;
      };
      const Run runs[] = {
          {StandardFilter::X86Call, 0, 0, rng()},       {StandardFilter::X86CallJump, 0, 0, rng() % 100000},
          {StandardFilter::Delta, 1, 0, 0},             {StandardFilter::Delta, 1 + rng() % 40, 0, 0},
          {StandardFilter::Delta, 33, 0, 0},            {StandardFilter::Rgb, 6, 0, 0},
          {StandardFilter::Rgb, 3 * (2 + rng() % 30), rng() % 4, 0},
          {StandardFilter::Rgb, 4 + rng() % 40, rng() % 5, 0},
          {StandardFilter::Rgb, rng() % 3, 1, 0},       {StandardFilter::Audio, 1, 0, 0},
          {StandardFilter::Audio, 2, 0, 0},             {StandardFilter::Audio, 1 + rng() % 8, 0, 0},
          {StandardFilter::CaseRestore, 0, 0, 0},
      };
      for (const Run& run : runs) {
        Memory m;
        m.regs[0] = run.r0;
        m.regs[1] = run.r1;
        m.regs[6] = run.r6;
        m.vm.PlaceInMemory(0, block.data(), n);
        Bytes want(2 * n + 8, 0);
        for (uint32_t i = 0; i < n; i++) want[i] = block[i];
        for (uint32_t i = n; i < want.size(); i++) want[i] = m.Base()[i];
        uint32_t wantLength = n;
        switch (run.type) {
          case StandardFilter::X86Call: reference::X86(want.data(), n, run.r6, false); break;
          case StandardFilter::X86CallJump: reference::X86(want.data(), n, run.r6, true); break;
          case StandardFilter::Delta: reference::Delta(want.data(), n, run.r0); break;
          case StandardFilter::Rgb: reference::Rgb(want.data(), n, run.r0, run.r1); break;
          case StandardFilter::Audio: reference::Audio(want.data(), n, run.r0); break;
          default: wantLength = reference::CaseRestore(want.data(), n); break;
        }
        m.regs[4] = n;
        RunStandardFilter(run.type, m.Base(), m.regs);
        Bytes got(m.Base(), m.Base() + want.size());
        ASSERT_EQ(got, want) << "type " << static_cast<int>(run.type) << " n " << n << " r0 " << run.r0 << " r1 "
                             << run.r1;
        if (run.type == StandardFilter::CaseRestore) {
          EXPECT_EQ(m.OutputLength(), wantLength);
        }
      }
    }
}

TEST(StandardFilters, RecognisedByLengthAndCrc) {
  EXPECT_EQ(FindStandardFilter(53, 0xAD576887), StandardFilter::X86Call);
  EXPECT_EQ(FindStandardFilter(57, 0x3CD7E57E), StandardFilter::X86CallJump);
  EXPECT_EQ(FindStandardFilter(120, 0x3769893F), StandardFilter::Ia64Branch);
  EXPECT_EQ(FindStandardFilter(29, 0x0E06077D), StandardFilter::Delta);
  EXPECT_EQ(FindStandardFilter(149, 0x1C2C5DC8), StandardFilter::Rgb);
  EXPECT_EQ(FindStandardFilter(216, 0xBC85E701), StandardFilter::Audio);
  EXPECT_EQ(FindStandardFilter(40, 0x46B9C560), StandardFilter::CaseRestore);
  EXPECT_EQ(FindStandardFilter(54, 0xAD576887), StandardFilter::None);
  EXPECT_EQ(FindStandardFilter(53, 0xAD576886), StandardFilter::None);
}

TEST(StandardFilters, X86CallConvertsAbsoluteAddressesBack) {
  struct Case {
    StandardFilter type;
    uint32_t offset;  // bytes of the entry before the block (R6)
    Bytes in, out;
  };
  const StandardFilter call = StandardFilter::X86Call, jump = StandardFilter::X86CallJump;
  const Case cases[] = {
      {call, 0, {0xE8, 0, 0, 0}, {0xE8, 0, 0, 0}},                            // shorter than 5
      {call, 0, {0xE8, 0, 0, 0, 0}, {0xE8, 0xFF, 0xFF, 0xFF, 0xFF}},          // 0 - 1
      {call, 0x100, {0xE8, 0x10, 0, 0, 0}, {0xE8, 0x0F, 0xFF, 0xFF, 0xFF}},   // 0x10 - 0x101
      {call, 0, {0xE8, 0xFF, 0xFF, 0xFF, 0xFF}, {0xE8, 0xFF, 0xFF, 0xFF, 0}},  // -1 + 0x1000000
      {call, 0, {0xE8, 0xFE, 0xFF, 0xFF, 0xFF}, {0xE8, 0xFE, 0xFF, 0xFF, 0xFF}},  // -2 + 1 < 0
      {call, 0, {0xE8, 0, 0, 0, 1}, {0xE8, 0, 0, 0, 1}},                      // 0x1000000: too far
      {call, 0, {0xE9, 0, 0, 0, 0}, {0xE9, 0, 0, 0, 0}},
      {jump, 0, {0xE9, 0, 0, 0, 0}, {0xE9, 0xFF, 0xFF, 0xFF, 0xFF}},
      // The address bytes are skipped: the second E8 is not a call.
      {call, 0, {0xE8, 0xE8, 0, 0, 0, 0, 0, 0, 0}, {0xE8, 0xE7, 0, 0, 0, 0, 0, 0, 0}},
      // A call in the last four bytes is left alone.
      {call, 0, {0, 0, 0, 0, 0xE8, 5, 0, 0}, {0, 0, 0, 0, 0xE8, 5, 0, 0}},
      // Positions count from the block: p = 4 after the E8 at 3, plus R6.
      {call, 0x1000, {0x90, 0x90, 0x90, 0xE8, 0x08, 0x10, 0, 0, 0x90},
       {0x90, 0x90, 0x90, 0xE8, 0x04, 0, 0, 0, 0x90}},
  };
  for (const Case& t : cases) {
    Memory m;
    m.regs[6] = t.offset;
    EXPECT_EQ(m.Run(t.type, t.in, 0, static_cast<uint32_t>(t.in.size())), t.out);
  }
}

TEST(StandardFilters, Ia64BranchSubtractsTheBundleNumber) {
  // Template 0x10: only slot 2 is checked. Its opcode field (bits 124-127) is
  // 5 and its 20-bit field at bit 100 holds 0x12345.
  Bytes bundle(16, 0);
  bundle[0] = 0x10;
  bundle[12] = 0x50;
  bundle[13] = 0x34;
  bundle[14] = 0x12;
  bundle[15] = 0x50;
  Bytes block = bundle;
  block.insert(block.end(), bundle.begin(), bundle.end());
  block.resize(48, 0);  // bundles at 0 and 16 qualify (p + 21 < 48), 32 does not
  block[32] = 0x10;
  block[44] = 0x50;
  block[47] = 0x50;
  Memory m;
  m.regs[6] = 0x30;  // bundle numbers start at 3
  Bytes out = m.Run(StandardFilter::Ia64Branch, block, 0, 48);
  Bytes want = block;
  want[12] = 0x20;  // 0x12345 - 3
  want[28] = 0x10;  // 0x12345 - 4
  EXPECT_EQ(out, want);

  Bytes noOpcode = bundle;
  noOpcode[15] = 0x40;
  noOpcode.resize(22, 0);
  Memory n;
  EXPECT_EQ(n.Run(StandardFilter::Ia64Branch, noOpcode, 0, 22), noOpcode);
}

TEST(StandardFilters, DeltaRebuildsEachChannel) {
  Memory m;
  m.regs[0] = 2;
  EXPECT_EQ(m.Run(StandardFilter::Delta, {1, 2, 3, 4, 5, 6}, 6, 6), (Bytes{0xFF, 0xFC, 0xFD, 0xF7, 0xFA, 0xF1}));
  EXPECT_EQ(m.OutputPos(), 6u);
}

TEST(StandardFilters, RgbPredictsFromNeighboursThenAddsGreen) {
  // Rows of 9 bytes (R0 = 9, so "up" is i - 6 and "up-left" i - 9). Channel 0
  // decodes to 10, 50, 20 and then predicts "up" (50) for position 9;
  // channel 1 to 100, 0, 200 and then predicts "up-left" (100) for position 10.
  // Before the green step: 10 100 0 | 50 0 0 | 20 200 0 | 53 99 80h.
  Memory m;
  m.regs[0] = 9;
  m.regs[1] = 0;
  Bytes src = {0xF6, 0xD8, 0x1E, 0xFD, 0x9C, 0x64, 0x38, 0x01, 0x00, 0x00, 0x00, 0x80};
  EXPECT_EQ(m.Run(StandardFilter::Rgb, src, 12, 12), (Bytes{110, 100, 100, 50, 0, 0, 220, 200, 200, 152, 99, 227}));
  EXPECT_EQ(m.OutputPos(), 12u);
}

TEST(StandardFilters, AudioAdaptsItsWeightsEvery32Samples) {
  // Source bytes 0, then -8: with all weights 0 the prediction is the last
  // value, so the output climbs by 8. After sample 32 the smallest error sum
  // is that of +D1 (dif[2]), K1 becomes 1, and sample 33 is predicted as
  // last + (1 * 8) / 8 = 1 instead of 0.
  Bytes src(34, 0xF8);
  src[0] = 0;
  Bytes want(34);
  for (int i = 0; i <= 32; i++) want[static_cast<size_t>(i)] = static_cast<uint8_t>(8 * i);
  want[33] = 9;
  Memory m;
  m.regs[0] = 1;
  EXPECT_EQ(m.Run(StandardFilter::Audio, src, 34, 34), want);
  EXPECT_EQ(m.OutputPos(), 34u);

  Memory two;
  two.regs[0] = 2;
  EXPECT_EQ(two.Run(StandardFilter::Audio, {0xFC, 0xFE, 0x02, 0x01}, 4, 4), (Bytes{4, 0xFE, 6, 0xFD}));
}

TEST(StandardFilters, CaseRestoreUndoesTheEscapes) {
  Memory m;
  EXPECT_EQ(m.Run(StandardFilter::CaseRestore, {0x02, 0x61, 0x02, 0x02, 0x41}, 5, 3), (Bytes{0x41, 0x02, 0x41}));
  EXPECT_EQ(m.OutputLength(), 3u);
  EXPECT_EQ(m.OutputPos(), 5u);
  Memory last;
  EXPECT_EQ(last.Run(StandardFilter::CaseRestore, {0x61, 0x02}, 2, 2), (Bytes{0x61, 0x02}));
  EXPECT_EQ(last.OutputLength(), 2u);
}

TEST(StandardFilters, OversizedBlocksAreLeftAlone) {
  Memory m;
  m.regs[0] = 1;
  uint8_t* mem = m.Base();
  mem[0] = 0xE8;
  m.regs[4] = 0x3C000;
  RunStandardFilter(StandardFilter::X86Call, mem, m.regs);
  EXPECT_EQ(Load32(mem + 1), 0u);
  m.regs[4] = 0x1E000;
  mem[0x1E000] = 0x77;
  for (StandardFilter t : {StandardFilter::Delta, StandardFilter::Rgb, StandardFilter::Audio}) {
    RunStandardFilter(t, mem, m.regs);
    EXPECT_EQ(mem[0x1E000], 0x77);
    EXPECT_EQ(m.OutputPos(), 0x1E000u);  // the output position is set all the same
  }
}

// Every filter on hostile lengths and parameters, in a memory with guard bytes
// on both sides: nothing outside the memory changes; a block too long for the
// filter changes nothing but the output's description; an output lies in the
// memory below the globals.
TEST(StandardFilters, HostileRegistersStayInsideTheMemory) {
  constexpr uint32_t GUARD = 64;
  constexpr uint8_t GUARD_BYTE = 0xA5;
  const uint32_t values[] = {0, 1, 2, 3, 5, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFD, 0xFFFFFFFF, 0x1DFFF, 0x3FFFF};
  struct Case {
    StandardFilter type;
    bool inPlace;
  };
  const Case cases[] = {{StandardFilter::X86Call, true}, {StandardFilter::X86CallJump, true},
                        {StandardFilter::Ia64Branch, true}, {StandardFilter::Delta, false},
                        {StandardFilter::Rgb, false}, {StandardFilter::Audio, false},
                        {StandardFilter::CaseRestore, false}};
  Bytes area(GUARD + vm::MEMORY_SIZE + vm::MEMORY_SPARE + GUARD, GUARD_BYTE);
  uint8_t* memory = area.data() + GUARD;
  uint32_t regs[8] = {};
  for (const Case& c : cases)
    for (uint32_t length : {0u, 1u, 21u, 22u, 0x1DFFFu, 0x1E001u, 0x3BFFFu, 0x3C000u, 0xFFFFFFFFu})
      for (uint32_t a : values)
        for (uint32_t b : {0u, 1u, 0xFFFFFFF0u}) {
          for (uint32_t i = 0; i < vm::MEMORY_SIZE + vm::MEMORY_SPARE; i++)
            memory[i] = static_cast<uint8_t>(i * 37) | 2;
          // The description of the block as the scheduler leaves it.
          memset(memory + vm::GLOBAL_BASE + vm::GLOBAL_BLOCK_LENGTH, 0, 8);
          memcpy(memory + vm::GLOBAL_BASE + vm::GLOBAL_BLOCK_LENGTH, &length, 4);
          Bytes before(memory, memory + vm::MEMORY_SIZE + vm::MEMORY_SPARE);
          regs[0] = a;
          regs[1] = b;
          regs[4] = length;
          regs[6] = a;
          RunStandardFilter(c.type, memory, regs);
          SCOPED_TRACE(testing::Message() << "filter " << static_cast<int>(c.type) << " length " << length
                                          << " R0 " << a << " R1 " << b);
          for (uint32_t i = 0; i < GUARD; i++) {
            ASSERT_EQ(area[i], GUARD_BYTE);
            ASSERT_EQ(area[area.size() - 1 - i], GUARD_BYTE);
          }
          uint32_t limit = c.inPlace ? vm::GLOBAL_BASE : vm::GLOBAL_BASE / 2;
          if (length >= limit) {
            // Only the output's description may change.
            memcpy(before.data() + vm::GLOBAL_BASE + vm::GLOBAL_BLOCK_LENGTH,
                   memory + vm::GLOBAL_BASE + vm::GLOBAL_BLOCK_LENGTH, 8);
            ASSERT_TRUE(Bytes(memory, memory + before.size()) == before);
          } else if (!c.inPlace) {
            uint64_t outputEnd = uint64_t{Load32(memory + vm::GLOBAL_BASE + vm::GLOBAL_BLOCK_POS)} +
                                 Load32(memory + vm::GLOBAL_BASE + vm::GLOBAL_BLOCK_LENGTH);
            ASSERT_LE(outputEnd, vm::GLOBAL_BASE);
          }
        }
}

}  // namespace
