// Filter definitions and their write-out, driven the way the LZ decoder
// drives them: bytes appear in the window, definitions arrive at the current
// write position, and Flush writes the window with the pending blocks
// filtered. Definition bodies and programs are assembled by hand here.
#include "unpack/filters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crypt/crc32.h"
#include "unpack/filter_code.h"
#include "unpack/lz_format.h"
#include "unpack/unpack_io.h"

namespace {

using namespace filter_code;
using Bytes = std::vector<uint8_t>;

// Adds `amount` to every byte of the block, in place.
Bytes AddToEveryByte(uint32_t amount) {
  Code c;
  c.Op(MOV).R(0).I(0);              // 0
  c.Op(CMP).R(0).R(4);              // 1
  c.Op(JAE).J(6);                   // 2
  c.Op(ADD, true).M(0).I(amount);   // 3
  c.Op(INC).R(0);                   // 4
  c.Op(JMP).J(1);                   // 5
  return c.Finish();
}

// Stores R5 and the execution count of the global area in the first two
// bytes of the block.
Bytes RecordCounts() {
  Code c;
  c.Op(MOV, true).MA(0).R(5);
  c.Op(MOV).R(1).MA(vm::GLOBAL_BASE + vm::GLOBAL_EXEC_COUNT);
  c.Op(MOV, true).MA(1).R(1);
  return c.Finish();
}

// Flag bits of a definition.
constexpr uint8_t NUMBER = 0x80, LENGTH = 0x20, REGISTERS = 0x10, USER_DATA = 0x08;

// The filter stage as the LZ decoder drives it: a window, the positions the
// decoder keeps, and the output behind them.
struct Stage {
  UnpackIO io;
  Bytes window = Bytes(lz::WINDOW_SIZE);
  WindowOutput output{window.data(), &io};
  FilterState filters;
  uint32_t writePos;
  uint32_t flushedPos;
  Bytes sink = Bytes(1 << 16);

  explicit Stage(int64_t limit, uint32_t position = 0) : writePos(position), flushedPos(position) {
    io.SetMemoryOutput(sink.data(), sink.size());
    output.StartEntry(limit);
  }
  void Put(const std::string& bytes) { Put(Bytes(bytes.begin(), bytes.end())); }
  void Put(const Bytes& bytes) {
    for (uint8_t b : bytes) {
      window[writePos] = b;
      writePos = (writePos + 1) & lz::WINDOW_MASK;
    }
  }
  bool Define(uint8_t flags, const BodyBits& body) {
    const Bytes& b = body.Get();
    return filters.DefineFilter(flags, b.data(), static_cast<uint32_t>(b.size()), writePos, flushedPos);
  }
  // With nothing pending, this is the plain write-out.
  void Flush() { flushedPos = filters.FlushWithFilters(output, flushedPos, writePos); }
  std::string Written() const {
    return std::string(sink.begin(), sink.begin() + static_cast<std::ptrdiff_t>(io.UnpackedWritten()));
  }
  size_t PendingRecords() {
    size_t n = 0;
    for (size_t i = 0; i < filters.pending.Size(); i++) n += filters.pending[i].def != nullptr;
    return n;
  }
};

TEST(Filters, AProgramUsedThreeTimesSeesItsExecutionCount) {
  Stage d(12);
  Bytes code = RecordCounts();
  // New program 0 (the last program number is 0 and nothing is stored), a
  // block of 4 at the write position; then twice the same program with the
  // length left out.
  ASSERT_TRUE(d.Define(LENGTH, BodyBits().Number(0).Number(4).Number(static_cast<uint32_t>(code.size())).Bytes(code)));
  d.Put(Bytes(4, 0x55));
  ASSERT_TRUE(d.Define(0, BodyBits().Number(0)));
  d.Put(Bytes(4, 0x55));
  ASSERT_TRUE(d.Define(0, BodyBits().Number(0)));
  d.Put(Bytes(4, 0x55));
  d.Flush();
  EXPECT_EQ(d.Written(), std::string("\x00\x00\x55\x55\x01\x01\x55\x55\x02\x02\x55\x55", 12));
  EXPECT_EQ(d.filters.programs[0]->execCount, 2u);
  EXPECT_EQ(d.filters.lastLengths[0], 4u);
  EXPECT_EQ(d.PendingRecords(), 0u);
}

TEST(Filters, FiltersOfTheSameBlockRunInSequence) {
  Stage d(4);
  Bytes add = AddToEveryByte(1), flip = FlipCase();
  ASSERT_TRUE(d.Define(LENGTH, BodyBits().Number(0).Number(4).Number(static_cast<uint32_t>(add.size())).Bytes(add)));
  // Program number 2 is program 1, new; same start, length = the first output.
  ASSERT_TRUE(d.Define(NUMBER | LENGTH,
                       BodyBits().Number(2).Number(0).Number(4).Number(static_cast<uint32_t>(flip.size())).Bytes(flip)));
  d.Put("abcd");
  d.Flush();
  EXPECT_EQ(d.Written(), "BCDE");
  EXPECT_EQ(d.output.Done(), 4);
}

TEST(Filters, ABlockAcrossTheWindowEndIsFilteredInOnePiece) {
  Stage d(4, lz::WINDOW_SIZE - 2);
  Bytes add = AddToEveryByte(1);
  ASSERT_TRUE(d.Define(LENGTH, BodyBits().Number(0).Number(4).Number(static_cast<uint32_t>(add.size())).Bytes(add)));
  d.Put("abcd");
  EXPECT_EQ(d.writePos, 2u);
  d.Flush();
  EXPECT_EQ(d.Written(), "bcde");
}

TEST(Filters, ProgramNumberZeroResetsEverything) {
  Stage d(100);
  Bytes add = AddToEveryByte(1), flip = FlipCase();
  ASSERT_TRUE(d.Define(LENGTH, BodyBits().Number(0).Number(4).Number(static_cast<uint32_t>(add.size())).Bytes(add)));
  ASSERT_TRUE(d.Define(NUMBER | LENGTH,
                       BodyBits().Number(2).Number(4).Number(4).Number(static_cast<uint32_t>(flip.size())).Bytes(flip)));
  EXPECT_EQ(d.filters.programs.Size(), 2u);
  EXPECT_EQ(d.PendingRecords(), 2u);
  // Coded 0: all programs and pending blocks go, and program 0 is new again,
  // so its code must follow.
  ASSERT_TRUE(d.Define(NUMBER | LENGTH,
                       BodyBits().Number(0).Number(0).Number(4).Number(static_cast<uint32_t>(flip.size())).Bytes(flip)));
  EXPECT_EQ(d.filters.programs.Size(), 1u);
  EXPECT_EQ(d.PendingRecords(), 1u);
  // Program 2 (coded 3) does not exist.
  EXPECT_FALSE(d.Define(NUMBER, BodyBits().Number(3).Number(0)));
  EXPECT_EQ(d.PendingRecords(), 1u);
  d.Put("abcd");
  d.Flush();
  EXPECT_EQ(d.Written(), "ABCD");
}

TEST(Filters, UnfilteredBytesAndFilteredBlocksAreCutAtTheEntrySize) {
  struct Case {
    int64_t limit;
    std::string written;
    int64_t done;
  };
  // Raw "aaaa", a filtered block "wxyz" + 1, raw "bbbb". Both kinds of output
  // are cut at the entry's size; filtered blocks count whole, raw bytes only
  // until the size is reached.
  const Case cases[] = {{12, "aaaaxyz{bbbb", 12}, {10, "aaaaxyz{bb", 12}, {6, "aaaaxy", 8}};
  for (const Case& t : cases) {
    Stage d(t.limit);
    Bytes add = AddToEveryByte(1);
    d.Put("aaaa");
    ASSERT_TRUE(d.Define(LENGTH, BodyBits().Number(0).Number(4).Number(static_cast<uint32_t>(add.size())).Bytes(add)));
    d.Put("wxyz");
    d.Put("bbbb");
    d.Flush();
    EXPECT_EQ(d.Written(), t.written) << t.limit;
    EXPECT_EQ(d.output.Done(), t.done) << t.limit;
  }
}

TEST(Filters, AnIncompleteBlockHoldsBackTheOutput) {
  Stage d(12);
  Bytes add = AddToEveryByte(2);
  d.Put("12");
  ASSERT_TRUE(d.Define(LENGTH, BodyBits().Number(0).Number(8).Number(static_cast<uint32_t>(add.size())).Bytes(add)));
  d.Put("abcd");
  d.Flush();
  EXPECT_EQ(d.Written(), "12");
  EXPECT_EQ(d.flushedPos, 2u);
  d.Put("efgh");
  d.Put("34");
  d.Flush();
  EXPECT_EQ(d.Written(), "12cdefghij34");
}

TEST(Filters, RegistersAndUserDataReachTheProgram) {
  // Stores R0, R2 and the first byte of the user data (at 0x3C040) into the block.
  Code c;
  c.Op(MOV, true).MA(0).R(0);
  c.Op(MOV, true).MA(1).R(2);
  c.Op(MOV).R(1).MA(0x3C040);
  c.Op(MOV, true).MA(2).R(1);
  Bytes code = c.Finish();
  Stage d(3);
  // Mask 0000101 (R0 and R2): the first of the 7 bits is R6.
  ASSERT_TRUE(d.Define(LENGTH | REGISTERS | USER_DATA, BodyBits()
                                                           .Number(0)
                                                           .Number(3)
                                                           .Bits(0x05, 7)
                                                           .Number(0x41)
                                                           .Number(0x42)
                                                           .Number(static_cast<uint32_t>(code.size()))
                                                           .Bytes(code)
                                                           .Number(2)
                                                           .Bytes({0x43, 0x44})));
  d.Put("xyz");
  d.Flush();
  EXPECT_EQ(d.Written(), "ABC");
}

TEST(Filters, FailedDefinitionsLeaveNoBlockBehind) {
  Stage d(4);
  Bytes add = AddToEveryByte(1);
  EXPECT_FALSE(d.Define(LENGTH, BodyBits().Number(0).Number(4).Number(0)));  // no code
  EXPECT_EQ(d.PendingRecords(), 0u);
  // User data of 0x10000 bytes is refused.
  EXPECT_FALSE(d.Define(NUMBER | LENGTH | USER_DATA, BodyBits()
                                                         .Number(2)
                                                         .Number(0)
                                                         .Number(4)
                                                         .Number(static_cast<uint32_t>(add.size()))
                                                         .Bytes(add)
                                                         .Number(0x10000)));
  EXPECT_EQ(d.PendingRecords(), 0u);
  d.Put("abcd");
  d.Flush();
  EXPECT_EQ(d.Written(), "abcd");
}

TEST(Filters, AStartBeyondTheFreeWindowIsPassedOverOnce) {
  Stage d(8);
  Bytes add = AddToEveryByte(1);
  d.Put("abcd");  // 4 bytes not written yet: 0x3FFFFC bytes of the window are free
  ASSERT_TRUE(d.Define(LENGTH, BodyBits().Number(0x3FFFFC).Number(4).Number(static_cast<uint32_t>(add.size())).Bytes(add)));
  ASSERT_EQ(d.PendingRecords(), 1u);
  EXPECT_TRUE(d.filters.pending[0].def->skipOnce);
  d.Flush();
  EXPECT_EQ(d.Written(), "abcd");  // the block at position 0 is a later one's
  EXPECT_FALSE(d.filters.pending[0].def->skipOnce);
}

TEST(Filters, OnlyNeighboursInTheCompactedListAreChained) {
  // D waits for its bytes while X, defined after it, is written: X's slot
  // separates D from N until the next definition compacts the list.
  Bytes add = AddToEveryByte(1), flip = FlipCase();
  for (bool definitionBetween : {false, true}) {
    SCOPED_TRACE(definitionBetween);
    Stage d(12);
    ASSERT_TRUE(d.Define(LENGTH, BodyBits().Number(8).Number(4).Number(static_cast<uint32_t>(add.size())).Bytes(add)));
    ASSERT_TRUE(d.Define(0, BodyBits().Number(0)));  // X: the same program at 0
    ASSERT_TRUE(d.Define(NUMBER | LENGTH,
                         BodyBits().Number(2).Number(8).Number(4).Number(static_cast<uint32_t>(flip.size())).Bytes(flip)));
    d.Put("abcd");
    d.Flush();
    EXPECT_EQ(d.Written(), "bcde");
    if (definitionBetween) {
      ASSERT_TRUE(d.Define(NUMBER, BodyBits().Number(1).Number(1000)));
    }
    d.Put("efghijkl");
    d.Flush();
    EXPECT_EQ(d.Written(), definitionBetween ? "bcdeefghJKLM" : "bcdeefghjklm");
  }
}

TEST(Filters, WaitingBlocksAreCapped) {
  Stage d(4);
  Bytes add = AddToEveryByte(1);
  ASSERT_TRUE(d.Define(LENGTH, BodyBits().Number(0).Number(4).Number(static_cast<uint32_t>(add.size())).Bytes(add)));
  for (uint32_t i = 1; i < FilterState::MAX_PENDING; i++) ASSERT_TRUE(d.Define(0, BodyBits().Number(0)));
  EXPECT_FALSE(d.Define(0, BodyBits().Number(0)));
  EXPECT_EQ(d.PendingRecords(), FilterState::MAX_PENDING);
  // All of them filter the same block, one after the other; then there is
  // room again.
  d.Put("abcd");
  d.Flush();
  EXPECT_EQ(d.Written(), "abcd");  // 8192 times plus one
  EXPECT_EQ(d.PendingRecords(), 0u);
  EXPECT_TRUE(d.Define(0, BodyBits().Number(0)));
}

TEST(Filters, UserDataBeyondTheGlobalAreaIsNotKept) {
  Stage d(4);
  Bytes add = AddToEveryByte(1);
  ASSERT_TRUE(d.Define(LENGTH | USER_DATA, BodyBits()
                                               .Number(0)
                                               .Number(4)
                                               .Number(static_cast<uint32_t>(add.size()))
                                               .Bytes(add)
                                               .Number(0xFFFF)));
  EXPECT_EQ(d.filters.pending[0].def->program.globalData.Size(), vm::GLOBAL_AREA_SIZE);
}

// Loops for ever.
Bytes Loop() {
  Code c;
  c.Op(JMP).J(0);
  return c.Finish();
}

TEST(Filters, LoopingProgramsEndTheEntryOnceItsStepsAreSpent) {
  // Each program runs to the machine's limit and is disabled; the entry may
  // spend about one such run, so the second program ends it as damaged.
  Stage d(12);
  Bytes loop = Loop();
  for (uint32_t k = 0; k < 3; k++) {
    ASSERT_TRUE(d.Define(NUMBER | LENGTH, BodyBits()
                                              .Number(k + 1)
                                              .Number(0)
                                              .Number(4)
                                              .Number(static_cast<uint32_t>(loop.size()))
                                              .Bytes(loop)));
    d.Put("abcd");
  }
  d.Flush();
  EXPECT_TRUE(d.filters.StepsExhausted());
  EXPECT_EQ(d.Written(), "abcd");
  d.Flush();
  EXPECT_EQ(d.Written(), "abcd");  // nothing more of this entry
  // The next entry has its own budget.
  d.filters.ResetFilters();
  d.filters.StartEntry();
  d.output.StartEntry(4);
  d.Put("efgh");
  d.Flush();
  EXPECT_FALSE(d.filters.StepsExhausted());
}

TEST(Filters, ABusyProgramOnALargeEntryKeepsItsSteps) {
  // Nine steps a byte over 24 blocks: 42 million steps, more than one run
  // may take, well within what the entry's output earns.
  Code c;
  c.Op(MOV).R(0).I(0);             // 0
  c.Op(CMP).R(0).R(4);             // 1
  c.Op(JAE).J(9);                  // 2
  c.Op(ADD, true).M(0).I(1);       // 3
  c.Op(XOR).R(1).R(1);             // 4
  c.Op(INC).R(2);                  // 5
  c.Op(DEC).R(2);                  // 6
  c.Op(INC).R(0);                  // 7
  c.Op(JMP).J(1);                  // 8
  Bytes busy = c.Finish();
  constexpr uint32_t BLOCK = 0x30000, BLOCKS = 24;
  Stage d(int64_t{BLOCK} * BLOCKS);
  Bytes data(BLOCK, 'a');
  for (uint32_t k = 0; k < BLOCKS; k++) {
    if (k == 0)
      ASSERT_TRUE(d.Define(LENGTH, BodyBits().Number(0).Number(BLOCK).Number(static_cast<uint32_t>(busy.size())).Bytes(busy)));
    else
      ASSERT_TRUE(d.Define(0, BodyBits().Number(0)));
    d.Put(data);
    d.Flush();
  }
  EXPECT_FALSE(d.filters.StepsExhausted());
  EXPECT_EQ(d.output.Done(), int64_t{BLOCK} * BLOCKS);
  Bytes filtered(size_t{BLOCK} * BLOCKS, 'b');
  EXPECT_EQ(d.io.UnpackedCrc(), Crc32::Of(filtered.data(), filtered.size()));
}

TEST(Filters, AProgramWithABadCheckByteLeavesItsBlockAlone) {
  Stage d(4);
  Bytes add = AddToEveryByte(1);
  add[0] ^= 0x10;
  ASSERT_TRUE(d.Define(LENGTH, BodyBits().Number(0).Number(4).Number(static_cast<uint32_t>(add.size())).Bytes(add)));
  d.Put("abcd");
  d.Flush();
  EXPECT_EQ(d.Written(), "abcd");
}

TEST(Filters, UsedTypesNameTheFilters) {
  char text[64];
  DescribeFilterTypes(0, text, sizeof text);
  EXPECT_STREQ(text, "");
  DescribeFilterTypes((1u << 1) | (1u << 6) | 1u, text, sizeof text);
  EXPECT_STREQ(text, "x86 delta custom");
  Stage d(4);
  Bytes add = AddToEveryByte(1);
  ASSERT_TRUE(d.Define(LENGTH, BodyBits().Number(0).Number(4).Number(static_cast<uint32_t>(add.size())).Bytes(add)));
  EXPECT_EQ(d.filters.usedTypes, 1u);
}

}  // namespace
