// The filter machine against hand-assembled bytecode. Every expected value is
// worked out by hand from the instruction set: flags, byte mode, the stack,
// control transfer, the step limit, and the output description.
#include "unpack/filter_vm.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "unpack/filter_code.h"

namespace {

using namespace filter_code;

// Reads a little-endian word; the last byte is widened before the 24-bit shift so a high bit does
// not land in a signed int. For example, bytes AA BB CC DD give 0xDDCCBBAA.
uint32_t Load32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// Pairs one VM with one parsed program that outlives each Run, so tests can inspect commands a run
// changed, such as an immediate destination or a program disabled to a lone RET.
struct Machine {
  FilterVM vm;
  FilterProgram program;

  void Load(const std::vector<uint8_t>& code) {
    vm.ParseProgram(code.data(), static_cast<uint32_t>(code.size()), program);
  }
  // Prepares the global area the way the scheduler does and runs.
  void Run(std::array<uint32_t, 7> regs = {}, const std::vector<uint8_t>& block = {}) {
    // R0 to R6 go both into initRegs and, four little-endian bytes each, into the first 28 bytes
    // of the global area.
    for (int i = 0; i < 7; i++) program.initRegs[i] = regs[i];
    uint8_t globals[vm::FIXED_GLOBALS] = {};
    for (int i = 0; i < 7; i++)
      for (int b = 0; b < 4; b++) globals[4 * i + b] = static_cast<uint8_t>(regs[i] >> (8 * b));
    // Offset 0x1C carries the block size; the output-description test below writes a size at
    // 0x3C01C, where this field sits in VM memory.
    for (int b = 0; b < 4; b++) globals[0x1C + b] = static_cast<uint8_t>(block.size() >> (8 * b));
    // Cleared first so a second Run on the same Machine does not stack another global area behind
    // the first.
    program.globalData.Clear();
    program.globalData.Append(globals, sizeof globals);
    // Memory must exist before the block is copied in; the memory-operand test places words ahead
    // of Run and expects them still there after this call.
    vm.EnsureMemory();
    // The block always goes to address 0, and an empty one places nothing.
    if (!block.empty()) vm.PlaceInMemory(0, block.data(), static_cast<uint32_t>(block.size()));
    vm.RunVmProgram(program);
  }
  uint32_t Reg(int i) const { return vm.Registers()[i]; }
  uint32_t Word(uint32_t address) { return Load32(vm.Memory() + address); }
  std::vector<uint8_t> Output() const {
    return std::vector<uint8_t>(program.outputData, program.outputData + program.outputSize);
  }
};

// wantR1 is checked too: it must keep y, except where XCHG swaps it.
struct AluCase {
  uint32_t op;
  bool byteMode;
  bool carryIn;  // C (with S) set by a compare of 0 with 1 before the command
  uint32_t x, y;
  uint32_t wantR0, wantR1, wantFlags;
};

TEST(FilterVM, ArithmeticAndLogicResultsAndFlags) {
  // Both flags together are what a compare of a smaller value with a larger one leaves.
  const uint32_t CS = C | S;
  // Byte mode touches only the low byte of R0, e.g. MOV of 0xAABBCCDD into 0x11223344 gives
  // 0x112233DD, and a byte XCHG of 0x1111 and 0x2222 gives 0x1122 and 0x2211.
  const AluCase cases[] = {
      {ADD, false, false, 0xFFFFFFFF, 1, 0, 1, Z},  // a zero result reports no carry
      {ADD, false, false, 0x7FFFFFFF, 1, 0x80000000, 1, S},
      {ADD, false, false, 0xFFFFFFFF, 2, 1, 2, C},
      {ADD, true, false, 0x123456FF, 0x01, 0x12345600, 0x01, 0},  // flags of 0x100: none
      {SUB, false, false, 1, 2, 0xFFFFFFFF, 2, CS},
      {SUB, false, false, 5, 5, 0, 5, Z},
      {CMP, true, false, 1, 2, 1, 2, CS},
      {CMP, true, false, 2, 2, 2, 2, Z},
      {CMP, true, false, 0x1FF, 0x2FE, 0x1FF, 0x2FE, 0},  // bytes FF and FE
      {CMP, false, false, 0x1FF, 0x2FE, 0x1FF, 0x2FE, CS},
      {INC, true, false, 0xFF, 0, 0x00, 0, 0},  // flags of 0x100
      {INC, false, false, 0xFFFFFFFF, 0, 0, 0, Z},
      {DEC, false, false, 0, 0, 0xFFFFFFFF, 0, S},
      {DEC, true, false, 0x100, 0, 0x1FF, 0, S},
      {XOR, false, true, 0x1234, 0x1234, 0, 0x1234, Z},
      {AND, false, false, 0x80000001, 0x80000000, 0x80000000, 0x80000000, S},
      {OR, true, false, 0xAB00, 0x0F, 0xAB0F, 0x0F, 0},
      {TEST, false, true, 0x80000000, 0x80000000, 0x80000000, 0x80000000, S},
      {SHL, false, false, 1, 0, 1, 0, C},  // by 0: carry from bit 0 of x
      {SHL, false, false, 0x80000000, 1, 0, 1, C | Z},
      {SHL, false, false, 0x40000000, 1, 0x80000000, 1, S},
      {SHL, true, false, 0x81, 1, 0x02, 1, 0},  // 0x102 before the cut
      {SHR, false, false, 1, 1, 0, 1, C | Z},
      {SHR, false, false, 2, 0, 2, 0, 0},
      {SHR, false, false, 0x80000000, 0, 0x80000000, 0, CS},
      {SAR, false, false, 0x80000000, 4, 0xF8000000, 4, S},
      {SAR, true, false, 0x80, 1, 0x40, 1, 0},  // a zero-extended byte is positive
      {SAR, false, false, 0x80000001, 33, 0xC0000000, 33, CS},
      {NEG, false, false, 1, 0, 0xFFFFFFFF, 0, CS},
      {NEG, false, false, 0, 0, 0, 0, Z},
      {NEG, false, false, 0x80000000, 0, 0x80000000, 0, CS},
      {NEG, true, false, 0x101, 0, 0x1FF, 0, CS},
      {ADC, false, true, 1, 1, 3, 1, 0},
      {ADC, false, false, 1, 1, 2, 1, 0},
      {ADC, false, true, 0xFFFFFFFF, 0, 0, 0, Z},
      {ADC, false, true, 5, 0xFFFFFFFF, 5, 0xFFFFFFFF, C},  // r = x with carry in
      {ADC, false, false, 5, 0xFFFFFFFF, 4, 0xFFFFFFFF, C},
      {SBB, false, true, 3, 1, 1, 1, 0},
      {SBB, false, true, 0, 0, 0xFFFFFFFF, 0, CS},
      {SBB, false, true, 5, 0xFFFFFFFF, 5, 0xFFFFFFFF, C},
      {SBB, false, true, 1, 0, 0, 0, Z},
      {MUL, false, true, 0x10000, 0x10000, 0, 0x10000, CS},  // flags untouched
      {MUL, true, false, 0x10, 0x10, 0x00, 0x10, 0},
      {MUL, false, false, 7, 6, 42, 6, 0},
      {DIV, false, false, 7, 2, 3, 2, 0},
      {DIV, false, true, 7, 0, 7, 0, CS},  // division by zero does nothing
      {NOT, false, false, 0, 0, 0xFFFFFFFF, 0, 0},
      {NOT, true, false, 0x1200, 0, 0x12FF, 0, 0},
      {MOV, true, false, 0x11223344, 0xAABBCCDD, 0x112233DD, 0xAABBCCDD, 0},
      {MOV, false, true, 0x11223344, 0xAABBCCDD, 0xAABBCCDD, 0xAABBCCDD, CS},
      {MOVZX, false, false, 0x11223344, 0x1FF, 0xFF, 0x1FF, 0},
      {MOVSX, false, false, 0x11223344, 0x1FF, 0xFFFFFFFF, 0x1FF, 0},
      {MOVSX, false, false, 0, 0x17F, 0x7F, 0x17F, 0},
      {XCHG, false, false, 1, 2, 2, 1, 0},
      {XCHG, true, false, 0x1111, 0x2222, 0x1122, 0x2211, 0},
  };
  for (const AluCase& t : cases) {
    Code code;
    // Run loads R2 = 0 and R3 = 1, so this compare sets C and S before the tested command; rows
    // without it start with no flags.
    if (t.carryIn) code.Op(CMP).R(2).R(3);
    code.Op(t.op, t.byteMode).R(0);
    // These take one operand, so no R1 is encoded, and R1 must keep y.
    bool oneOperand = t.op == INC || t.op == DEC || t.op == NOT || t.op == NEG;
    if (!oneOperand) code.R(1);
    Machine m;
    m.Load(code.Finish());
    m.Run({t.x, t.y, 0, 1});
    EXPECT_EQ(m.Reg(0), t.wantR0) << "opcode " << t.op << " byte " << t.byteMode << " x " << t.x;
    EXPECT_EQ(m.Reg(1), t.wantR1) << "opcode " << t.op << " byte " << t.byteMode << " x " << t.x;
    // Commands that set no flags leave those of the carry-in compare, as the MUL, DIV by zero and
    // MOV rows show.
    EXPECT_EQ(m.vm.Flags(), t.wantFlags) << "opcode " << t.op << " byte " << t.byteMode << " x " << t.x;
  }
}

TEST(FilterVM, ConditionalJumpsFollowTheFlags) {
  struct Case {
    uint32_t a, b;  // compared to set the flags
    uint32_t jump;
    bool taken;
  };
  // Per the table, 1,1 sets Z, 1,2 sets C and S, and 2,1 sets neither, so JBE is taken on C or Z
  // and JA only with both clear.
  const Case cases[] = {
      {1, 1, JZ, true},   {1, 1, JNZ, false}, {1, 1, JBE, true},  {1, 1, JA, false},
      {1, 1, JB, false},  {1, 1, JAE, true},  {1, 1, JS, false},  {1, 1, JNS, true},
      {1, 2, JZ, false},  {1, 2, JNZ, true},  {1, 2, JB, true},   {1, 2, JBE, true},
      {1, 2, JA, false},  {1, 2, JAE, false}, {1, 2, JS, true},   {1, 2, JNS, false},
      {2, 1, JB, false},  {2, 1, JBE, false}, {2, 1, JA, true},   {2, 1, JAE, true},
      {2, 1, JS, false},  {2, 1, JNS, true},
  };
  for (const Case& t : cases) {
    Code code;
    code.Op(CMP).R(0).R(1);      // 0
    code.Op(t.jump).J(4);        // 1
    code.Op(MOV).R(2).I(1);      // 2
    code.Op(JMP).J(1000);        // 3: beyond the list, ends the run
    code.Op(MOV).R(2).I(2);      // 4
    Machine m;
    m.Load(code.Finish());
    m.Run({t.a, t.b});
    // R2 starts at 0, so each path leaves its own value: 2 if the jump went to command 4, 1 if it
    // fell through.
    EXPECT_EQ(m.Reg(2), t.taken ? 2u : 1u) << "jump " << t.jump << " after cmp " << t.a << "," << t.b;
  }
}

TEST(FilterVM, PushPopCallAndReturn) {
  Code code;
  code.Op(PUSH).R(0);       // 0
  code.Op(POP).R(1);        // 1
  // CALL pushes the next index, 3, and goes to 5; RET at 6 pops it and resumes at 3.
  code.Op(CALL).J(5);       // 2
  code.Op(MOV).R(2).I(7);   // 3: runs after the return
  code.Op(JMP).J(1000);     // 4
  code.Op(MOV).R(3).I(9);   // 5
  code.Op(RET);             // 6
  Machine m;
  m.Load(code.Finish());
  m.Run({0x1234});
  EXPECT_EQ(m.Reg(1), 0x1234u);
  EXPECT_EQ(m.Reg(2), 7u);
  EXPECT_EQ(m.Reg(3), 9u);
  // R7 is not among the seven given registers; it starts at 0x40000, and the balanced push/pop and
  // call/return bring it back there.
  EXPECT_EQ(m.Reg(7), 0x40000u);
  // PUSH and CALL both use the slot at 0x3FFFC, since POP freed it in between.
  EXPECT_EQ(m.Word(0x3FFFC), 3u);  // the return index overwrote the pushed value
}

TEST(FilterVM, PushaStoresEveryRegisterAndPopaRestoresThem) {
  Code code;
  code.Op(PUSHA);
  code.Op(MOV).R(0).I(0);
  code.Op(MOV).R(6).I(0);
  // Clobbering R7 shows POPA works from R7 as it finds it, so R7 must point back at the eight
  // words PUSHA wrote: 0x40000 - 8 * 4 = 0x3FFE0.
  code.Op(MOV).R(7).I(0x100);
  code.Op(MOV).R(7).I(0x3FFE0);  // back where pusha left it
  code.Op(POPA);
  Machine m;
  m.Load(code.Finish());
  m.Run({10, 11, 12, 13, 14, 15, 16});
  for (uint32_t i = 0; i < 7; i++) {
    EXPECT_EQ(m.Reg(static_cast<int>(i)), 10 + i);
    EXPECT_EQ(m.Word(0x40000 - 4 - 4 * i), 10 + i);  // R0 highest, R7 lowest
  }
  // The lowest slot holds R7 as it was before PUSHA.
  EXPECT_EQ(m.Word(0x40000 - 32), 0x40000u);
  EXPECT_EQ(m.Reg(7), 0x40000u);
}

TEST(FilterVM, PushfAndPopfSaveTheFlags) {
  Code code;
  // With R0 = 1 and R1 = 2, the compare sets C and S; the XOR then replaces them with Z, so only
  // POPF can bring C and S back.
  code.Op(CMP).R(0).R(1);  // C and S
  code.Op(PUSHF);
  code.Op(XOR).R(2).R(2);  // Z
  code.Op(MOV).R(3).R(7);
  code.Op(POPF);
  Machine m;
  m.Load(code.Finish());
  m.Run({1, 2});
  EXPECT_EQ(m.vm.Flags(), C | S);
  // The copy taken while the flags were on the stack shows PUSHF moved R7 down one word.
  EXPECT_EQ(m.Reg(3), 0x3FFFCu);
  EXPECT_EQ(m.Reg(7), 0x40000u);
}

TEST(FilterVM, MemoryOperandsWrapAndStayInside) {
  Code code;
  code.Op(MOV).MB(0, 0x10).R(1);       // (0xFFFFFFF8 + 0x10) & 0x3FFFF = 8
  code.Op(MOV).MA(0x3FFFF).R(1);       // a word at the last address
  code.Op(MOV).R(2).MA(0x3FFFF);
  code.Op(MOV).R(3).M(4);              // [R4] with R4 = 0x7FFFFFF8: address 0x3FFF8
  code.Op(MOV).R(5).MB(4, 0x40008);  // 0x7FFFFFF8 + 0x40008 wraps to 0
  Machine m;
  m.Load(code.Finish());
  // The words are placed ahead of Run because Run only places a non-empty block; the zero at 0
  // makes R5's expected 0 independent of earlier memory.
  m.vm.EnsureMemory();
  const uint8_t word[4] = {0xAA, 0xBB, 0xCC, 0xDD};
  m.vm.PlaceInMemory(0x3FFF8, word, 4);
  const uint8_t zero[4] = {};
  m.vm.PlaceInMemory(0, zero, 4);
  m.Run({0xFFFFFFF8, 0x01020304, 0, 0, 0x7FFFFFF8});
  EXPECT_EQ(m.Word(8), 0x01020304u);
  EXPECT_EQ(m.Reg(2), 0x01020304u);
  // The word at 0x3FFF8 is read little-endian.
  EXPECT_EQ(m.Reg(3), 0xDDCCBBAAu);
  EXPECT_EQ(m.Reg(5), 0u);
}

TEST(FilterVM, AnImmediateDestinationKeepsItsValueAcrossRuns) {
  Code code;
  // The destination is an immediate, so ADD writes its sum into the parsed command's own operand:
  // 5 + 1 = 6 after one run, 7 after the next.
  code.Op(ADD).I(5).I(1);
  Machine m;
  m.Load(code.Finish());
  m.Run();
  EXPECT_EQ(m.program.commands[0].op1.value, 6u);
  m.Run();
  EXPECT_EQ(m.program.commands[0].op1.value, 7u);
}

TEST(FilterVM, StaticDataFollowsTheGlobalData) {
  // The constructor sets the static-data bit, codes the size less one, then the five bytes.
  Code code({0x11, 0x22, 0x33, 0x44, 0x55});
  code.Op(MOV).R(0).MA(0x3C040);
  code.Op(MOVZX).R(1).MA(0x3C044);
  Machine m;
  m.Load(code.Finish());
  ASSERT_EQ(m.program.staticData.Size(), 5u);
  m.Run();
  // The five static bytes sit at 0x3C040, so a word there reads 0x44332211, and MOVZX takes the
  // single byte 0x55 at 0x3C044 zero-extended.
  EXPECT_EQ(m.Reg(0), 0x44332211u);
  EXPECT_EQ(m.Reg(1), 0x55u);
}

TEST(FilterVM, JumpCodesBelow256AreRelativeToTheCommand) {
  struct Case {
    uint32_t coded, index;
  };
  // The jump is command 10.
  const Case cases[] = {{0, 10},   {3, 13},  {7, 17},  {8, 2},   {15, 9},           {16, 18},
                        {135, 137}, {136, 0xFFFFFF8A}, {255, 1}, {256, 0}, {300, 44}};
  for (const Case& t : cases) {
    Code code;
    for (int i = 0; i < 10; i++) code.Op(NOP);
    // Written by hand because J always adds 256, which would give only absolute targets.
    code.Op(JMP).Bits(0, 2).Number(t.coded);
    Machine m;
    m.Load(code.Finish());
    // ASSERT stops the case before commands[10] is read from a shorter list.
    ASSERT_GE(m.program.commandCount, 11u);
    EXPECT_EQ(m.program.commands[10].op1.value, t.index) << "code " << t.coded;
  }
}

TEST(FilterVM, NumbersInAllFourForms) {
  // These cover each Number form: below 16 in 6 bits, below 256 in 10, 0xFFFFFF00 and up as 01
  // 0000 and a low byte, below 65536 in 18, and the rest in 34. The 0000 pattern after 01 is free
  // for this because values below 16 already use the 00 form.
  const uint32_t values[] = {0, 15, 16, 255, 0xFFFFFF80, 0xFFFFFF00, 256, 0xFFFF, 0x10000, 0xFFFFFFFF};
  for (uint32_t v : values) {
    Code code;
    code.Op(MOV).R(0).I(v);
    Machine m;
    m.Load(code.Finish());
    m.Run();
    // Each value has to come back whole through parsing and a MOV.
    EXPECT_EQ(m.Reg(0), v);
  }
}

TEST(FilterVM, AWrongCheckByteLeavesTheBlockUnchanged) {
  Code code;
  code.Op(MOV).MA(0).I(0x55);
  std::vector<uint8_t> bytes = code.Finish();
  // Finish puts the XOR of all code bytes first; flipping one bit there makes the check fail.
  bytes[0] ^= 1;
  Machine m;
  m.Load(bytes);
  EXPECT_EQ(m.program.commandCount, 1u);
  // A failed check turns the program into a lone RET, so the MOV to address 0 never runs and the
  // block comes out as placed.
  EXPECT_EQ(m.program.commands[0].opcode, static_cast<uint32_t>(RET));
  std::vector<uint8_t> block = {1, 2, 3, 4, 5};
  m.Run({}, block);
  EXPECT_EQ(m.Output(), block);
}

TEST(FilterVM, ALoneRetOutputsTheBlockAsPlaced) {
  Machine m;
  m.Load(Code().Op(RET).Finish());
  std::vector<uint8_t> block = {9, 8, 7};
  m.Run({}, block);
  // The output starts at address 0, where Run placed the block.
  EXPECT_EQ(m.program.outputData, m.vm.Memory());
  EXPECT_EQ(m.Output(), block);
}

TEST(FilterVM, OutputDescriptionReachingTheMemoryEndIsEmpty) {
  for (uint32_t size : {0xFu, 0x10u}) {
    Code code;
    // These stores run after Run filled the global area, so they override the block size it wrote;
    // 0x3C020 holds the output start and 0x3C01C its size.
    code.Op(MOV).MA(0x3C020).I(0x3FFF0);
    code.Op(MOV).MA(0x3C01C).I(size);
    Machine m;
    m.Load(code.Finish());
    m.Run({}, {1, 2, 3});
    // 0x3FFF0 + 0xF ends inside memory and is kept; with 0x10 the end would reach 0x40000, and the
    // output becomes empty at the memory start.
    if (size == 0xF) {
      EXPECT_EQ(m.program.outputData, m.vm.Memory() + 0x3FFF0);
      EXPECT_EQ(m.program.outputSize, 0xFu);
    } else {
      EXPECT_EQ(m.program.outputSize, 0u);
      EXPECT_EQ(m.program.outputData, m.vm.Memory());
    }
  }
}

TEST(FilterVM, StepLimitEndsAnEndlessLoopAndDisablesTheProgram) {
  Machine m;
  Code code;
  code.Op(JMP).J(0);
  m.Load(code.Finish());
  std::vector<uint8_t> block = {1, 2, 3};
  // The jump to itself never ends on its own, so the step limit stops it.
  m.Run({}, block);
  EXPECT_EQ(m.Output(), block);
  // The output is the block untouched, and the first command becomes RET, which disables the
  // program for later runs.
  EXPECT_EQ(m.program.commands[0].opcode, static_cast<uint32_t>(RET));
}

TEST(FilterVM, StepLimitCountsCommandsAndTakenJumps) {
  // dec and a taken jnz cost one step each; the check comes at the jump. With
  // 25000000 steps, a loop of n iterations takes n - 1 jumps: the jump of
  // iteration i is checked with 25000000 - 2i left, which reaches 0 first at
  // i = 12500000, so n = 12500000 finishes and n = 12500001 fails.
  for (uint32_t n : {12500000u, 12500001u}) {
    Code code;
    code.Op(DEC).R(0);       // 0
    code.Op(JNZ).J(0);       // 1
    code.Op(MOV).R(1).I(1);  // 2
    Machine m;
    m.Load(code.Finish());
    // R0 is the loop counter, and R1 becomes 1 only if the loop finishes.
    m.Run({n});
    bool finished = n == 12500000;
    EXPECT_EQ(m.Reg(1), finished ? 1u : 0u) << n;
    // Only the run that hits the limit leaves its first command replaced by RET.
    EXPECT_EQ(m.program.commands[0].opcode, finished ? static_cast<uint32_t>(DEC) : static_cast<uint32_t>(RET));
  }
}

TEST(FilterVM, JumpBeyondTheListEndsTheRunSuccessfully) {
  Code code;
  code.Op(JMP).J(5000);
  code.Op(MOV).R(0).I(1);
  Machine m;
  m.Load(code.Finish());
  m.Run();
  EXPECT_EQ(m.Reg(0), 0u);
  // The MOV never runs, yet the program stays intact, so the run did not count as a failure.
  EXPECT_EQ(m.program.commands[0].opcode, static_cast<uint32_t>(JMP));
}

TEST(FilterVM, RetWithAStackAddressBeyondTheMemoryEndsTheRun) {
  Code code;
  // RET pops from wherever R7 points, here beyond the 0x40000 bytes of memory.
  code.Op(MOV).R(7).I(0xFFFFFFF0);
  code.Op(RET);
  code.Op(MOV).R(0).I(1);
  Machine m;
  m.Load(code.Finish());
  m.Run();
  // The run ends at RET, so the MOV after it never sets R0.
  EXPECT_EQ(m.Reg(0), 0u);
}

TEST(FilterVM, CodeLongerThanTheReaderBufferIsParsedSafely) {
  // Opcode 39 in 6 bits everywhere, then a command cut off by the end of the
  // code. Only the first 32768 bytes are parsed.
  std::vector<uint8_t> bytes(40000, 0xFF);
  bytes[0] = 0;
  // The first byte is made the XOR of the rest, so the code passes the check and reaches parsing.
  for (size_t i = 1; i < bytes.size(); i++) bytes[0] ^= bytes[i];
  Machine m;
  m.Load(bytes);
  EXPECT_GT(m.program.commandCount, 1u);
  // Six bits per NOP over 32768 parsed bytes bounds the count, with a little room above it.
  EXPECT_LT(m.program.commandCount, 32768u * 8 / 6 + 3);
  m.Run();

  Code cut;
  cut.Op(MOV).R(0);
  // The 00 selects an immediate and the 11 a 32-bit number, and then the code ends.
  cut.Bits(0, 2).Bits(3, 2);  // an immediate whose 32-bit number is missing
  // Load replaces the earlier program in the same Machine.
  m.Load(cut.Finish());
  m.Run();
  EXPECT_EQ(m.Reg(0), 0u);
}

TEST(FilterVM, EmptyCodeIsALoneRet) {
  Machine m;
  m.Load({});
  // Empty code parses as one command, and the block comes out as placed, as for a lone RET.
  EXPECT_EQ(m.program.commandCount, 1u);
  m.Run({}, {4, 5});
  EXPECT_EQ(m.Output(), (std::vector<uint8_t>{4, 5}));
}

}  // namespace
