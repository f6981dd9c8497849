#include "pack/filter_bytecode.h"

#include <gtest/gtest.h>

#include <vector>

#include "crypt/crc32.h"
#include "unpack/filter_vm.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(FilterBytecode, StandardProgramsHaveTheListedLengthCrcAndCheckByte) {
  for (const StandardFilterSignature& s : STANDARD_FILTERS) {
    Bytes code = StandardFilterBytecode(s.type);
    ASSERT_EQ(code.size(), s.length);
    EXPECT_EQ(Crc32::Of(code.data(), code.size()), s.crc);
    uint8_t check = 0;
    for (size_t i = 1; i < code.size(); i++) check ^= code[i];
    EXPECT_EQ(code[0], check);

    FilterVM vm;
    FilterProgram program;
    vm.ParseProgram(code.data(), static_cast<uint32_t>(code.size()), program);
    ASSERT_EQ(program.commandCount, 2u);
    EXPECT_EQ(program.commands[0].opcode, FilterVM::OP_STANDARD);
    EXPECT_EQ(program.commands[0].op1.value, static_cast<uint32_t>(s.type));
  }
  EXPECT_TRUE(StandardFilterBytecode(StandardFilter::None).empty());
}

TEST(FilterBytecode, NumbersTakeTheShortestForm) {
  struct Case {
    uint32_t value;
    Bytes bytes;
  };
  const Case cases[] = {
      {0, {0x00}},                      // 00 0000
      {15, {0x3C}},                     // 00 1111
      {16, {0x44, 0x00}},               // 01 00010000
      {0xFFFFFF80, {0x42, 0x00}},       // 01 0000 10000000
      {256, {0x80, 0x40, 0x00}},        // 10 0000000100000000
      {0x12345678, {0xC4, 0x8D, 0x15, 0x9E, 0x00}},  // 11 then 32 bits
  };
  for (const Case& t : cases) {
    FilterBitWriter w;
    w.Number(t.value);
    EXPECT_EQ(w.Bytes(), t.bytes) << t.value;
  }
}

TEST(FilterBytecode, DefinitionsLeaveOutWhatTheDecoderKnows) {
  FilterDefinitionWriter writer;
  const Bytes delta = StandardFilterBytecode(StandardFilter::Delta);
  const uint32_t regs[7] = {2};

  // First use: no program number (the decoder's last program, 0, is the next
  // new one), start 0, length 100, mask 0000001 with R0 = 2, then the code.
  // 6 + 10 + 7 + 6 + 10 + 29 * 8 = 271 bits: a body of 34 bytes, coded as
  // 6 in the flag byte and 34 - 7 after it.
  Bytes first = writer.Define(delta, 0, 100, regs, 1);
  ASSERT_EQ(first.size(), 2u + 34u);
  EXPECT_EQ(first[0], 0x20 | 0x10 | 6);
  EXPECT_EQ(first[1], 27);
  EXPECT_EQ(first[2], 0x01);  // 000000 01 (start 0, then the length's form)
  EXPECT_EQ(first[3], 0x64);  // 100 in eight bits

  // Same program and length: start 0, the mask and R0 only.
  EXPECT_EQ(writer.Define(delta, 0, 100, regs, 1), (Bytes{0x12, 0x00, 0x08, 0x40}));

  // A start of 258 or more is coded less 258.
  // 42 = 01 00101010, in a body of 2 bytes.
  EXPECT_EQ(writer.Define(delta, 300, 100, regs, 0), (Bytes{0x41, 0x4A, 0x80}));

  // Another program gets number 1 (coded 2) with its code.
  const Bytes x86 = StandardFilterBytecode(StandardFilter::X86Call);
  Bytes second = writer.Define(x86, 0, 1000, regs, 0);
  EXPECT_EQ(second[0] & 0x80, 0x80);
  EXPECT_EQ(writer.ProgramCount(), 2u);

  // Program 0 after program 1 cannot be named without resetting the
  // decoder's filters, so its code is defined again as program 2.
  Bytes again = writer.Define(delta, 0, 100, regs, 1);
  EXPECT_EQ(writer.ProgramCount(), 3u);
  EXPECT_GT(again.size(), delta.size());
  // From then on the copy is used.
  EXPECT_EQ(writer.Define(delta, 0, 100, regs, 1), (Bytes{0x12, 0x00, 0x08, 0x40}));
  Bytes back = writer.Define(x86, 0, 1000, regs, 0);
  EXPECT_EQ(back, (Bytes{0x81, 0x08, 0x00}));  // number 2 (program 1): 000010, start 000000
}

TEST(FilterBytecode, OversizedDefinitionsAreRefused) {
  FilterDefinitionWriter writer;
  const uint32_t regs[7] = {};
  EXPECT_TRUE(writer.Define(Bytes(), 0, 10, regs, 0).empty());
  EXPECT_TRUE(writer.Define(Bytes(40000, 1), 0, 10, regs, 0).empty());  // body beyond 32768 bytes
  EXPECT_EQ(writer.ProgramCount(), 0u);
  Bytes code(1000, 7);
  Bytes def = writer.Define(code, 0, 10, regs, 0);
  ASSERT_FALSE(def.empty());
  EXPECT_EQ(def[0] & 7, 7);  // a 16-bit body length
  EXPECT_EQ((def[1] << 8 | def[2]) + 3u, def.size());
}

}  // namespace
