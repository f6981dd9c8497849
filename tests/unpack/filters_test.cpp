// Filter definitions and their write-out, driven the way the LZ decoder
// drives them: bytes appear in the window, definitions arrive at the current
// write position, and Flush writes the window with the pending blocks
// filtered. Definition bodies and programs are assembled by hand here.
#include "unpack/filters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "unpack/filter_code.h"
#include "unpack/lz_decoder.h"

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

// Xors every byte with 0x20, in place.
Bytes FlipCase() {
  Code c;
  c.Op(MOV).R(0).I(0);
  c.Op(CMP).R(0).R(4);
  c.Op(JAE).J(6);
  c.Op(XOR, true).M(0).I(0x20);
  c.Op(INC).R(0);
  c.Op(JMP).J(1);
  return c.Finish();
}

// Stores R5 and the execution count of the global area in the first two
// bytes of the block.
Bytes RecordCounts() {
  Code c;
  c.Op(MOV, true).MA(0).R(5);
  c.Op(MOV).R(1).MA(FilterVM::GLOBAL_BASE + FilterVM::GLOBAL_EXEC_COUNT);
  c.Op(MOV, true).MA(1).R(1);
  return c.Finish();
}

// Flag bits of a definition.
constexpr uint8_t NUMBER = 0x80, LENGTH = 0x20, REGISTERS = 0x10, USER_DATA = 0x08;

struct Decoder {
  UnpackIO io;
  LzDecoder lz{&io};
  Bytes sink = Bytes(1 << 16);

  explicit Decoder(int64_t limit, uint32_t position = 0) {
    io.SetMemoryOutput(sink.data(), sink.size());
    lz.outputLimit = limit;
    lz.outputDone = 0;
    lz.writePos = lz.flushedPos = position;
  }
  void Put(const std::string& bytes) { Put(Bytes(bytes.begin(), bytes.end())); }
  void Put(const Bytes& bytes) {
    for (uint8_t b : bytes) {
      lz.window[lz.writePos] = b;
      lz.writePos = (lz.writePos + 1) & LzDecoder::WINDOW_MASK;
    }
  }
  bool Define(uint8_t flags, const BodyBits& body) {
    const Bytes& b = body.Get();
    return lz.filters.DefineFilter(lz, flags, b.data(), static_cast<uint32_t>(b.size()));
  }
  std::string Written() const {
    return std::string(sink.begin(), sink.begin() + static_cast<std::ptrdiff_t>(io.unpackedWritten));
  }
  size_t PendingRecords() {
    size_t n = 0;
    for (size_t i = 0; i < lz.filters.pending.Size(); i++) n += lz.filters.pending[i] != nullptr;
    return n;
  }
};

TEST(Filters, AProgramUsedThreeTimesSeesItsExecutionCount) {
  Decoder d(12);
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
  d.lz.Flush();
  EXPECT_EQ(d.Written(), std::string("\x00\x00\x55\x55\x01\x01\x55\x55\x02\x02\x55\x55", 12));
  EXPECT_EQ(d.lz.filters.programs[0]->execCount, 2u);
  EXPECT_EQ(d.lz.filters.lastLengths[0], 4u);
  EXPECT_EQ(d.PendingRecords(), 0u);
}

TEST(Filters, FiltersOfTheSameBlockRunInSequence) {
  Decoder d(4);
  Bytes add = AddToEveryByte(1), flip = FlipCase();
  ASSERT_TRUE(d.Define(LENGTH, BodyBits().Number(0).Number(4).Number(static_cast<uint32_t>(add.size())).Bytes(add)));
  // Program number 2 is program 1, new; same start, length = the first output.
  ASSERT_TRUE(d.Define(NUMBER | LENGTH,
                       BodyBits().Number(2).Number(0).Number(4).Number(static_cast<uint32_t>(flip.size())).Bytes(flip)));
  d.Put("abcd");
  d.lz.Flush();
  EXPECT_EQ(d.Written(), "BCDE");
  EXPECT_EQ(d.lz.outputDone, 4);
}

TEST(Filters, ABlockAcrossTheWindowEndIsFilteredInOnePiece) {
  Decoder d(4, LzDecoder::WINDOW_SIZE - 2);
  Bytes add = AddToEveryByte(1);
  ASSERT_TRUE(d.Define(LENGTH, BodyBits().Number(0).Number(4).Number(static_cast<uint32_t>(add.size())).Bytes(add)));
  d.Put("abcd");
  EXPECT_EQ(d.lz.writePos, 2u);
  d.lz.Flush();
  EXPECT_EQ(d.Written(), "bcde");
}

TEST(Filters, ProgramNumberZeroResetsEverything) {
  Decoder d(100);
  Bytes add = AddToEveryByte(1), flip = FlipCase();
  ASSERT_TRUE(d.Define(LENGTH, BodyBits().Number(0).Number(4).Number(static_cast<uint32_t>(add.size())).Bytes(add)));
  ASSERT_TRUE(d.Define(NUMBER | LENGTH,
                       BodyBits().Number(2).Number(4).Number(4).Number(static_cast<uint32_t>(flip.size())).Bytes(flip)));
  EXPECT_EQ(d.lz.filters.programs.Size(), 2u);
  EXPECT_EQ(d.PendingRecords(), 2u);
  // Coded 0: all programs and pending blocks go, and program 0 is new again,
  // so its code must follow.
  ASSERT_TRUE(d.Define(NUMBER | LENGTH,
                       BodyBits().Number(0).Number(0).Number(4).Number(static_cast<uint32_t>(flip.size())).Bytes(flip)));
  EXPECT_EQ(d.lz.filters.programs.Size(), 1u);
  EXPECT_EQ(d.PendingRecords(), 1u);
  // Program 2 (coded 3) does not exist.
  EXPECT_FALSE(d.Define(NUMBER, BodyBits().Number(3).Number(0)));
  EXPECT_EQ(d.PendingRecords(), 1u);
  d.Put("abcd");
  d.lz.Flush();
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
    Decoder d(t.limit);
    Bytes add = AddToEveryByte(1);
    d.Put("aaaa");
    ASSERT_TRUE(d.Define(LENGTH, BodyBits().Number(0).Number(4).Number(static_cast<uint32_t>(add.size())).Bytes(add)));
    d.Put("wxyz");
    d.Put("bbbb");
    d.lz.Flush();
    EXPECT_EQ(d.Written(), t.written) << t.limit;
    EXPECT_EQ(d.lz.outputDone, t.done) << t.limit;
  }
}

TEST(Filters, AnIncompleteBlockHoldsBackTheOutput) {
  Decoder d(12);
  Bytes add = AddToEveryByte(2);
  d.Put("12");
  ASSERT_TRUE(d.Define(LENGTH, BodyBits().Number(0).Number(8).Number(static_cast<uint32_t>(add.size())).Bytes(add)));
  d.Put("abcd");
  d.lz.Flush();
  EXPECT_EQ(d.Written(), "12");
  EXPECT_EQ(d.lz.flushedPos, 2u);
  d.Put("efgh");
  d.Put("34");
  d.lz.Flush();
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
  Decoder d(3);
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
  d.lz.Flush();
  EXPECT_EQ(d.Written(), "ABC");
}

TEST(Filters, FailedDefinitionsLeaveNoBlockBehind) {
  Decoder d(4);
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
  d.lz.Flush();
  EXPECT_EQ(d.Written(), "abcd");
}

TEST(Filters, AStartBeyondTheFreeWindowIsPassedOverOnce) {
  Decoder d(8);
  Bytes add = AddToEveryByte(1);
  d.Put("abcd");  // 4 bytes not written yet: 0x3FFFFC bytes of the window are free
  ASSERT_TRUE(d.Define(LENGTH, BodyBits().Number(0x3FFFFC).Number(4).Number(static_cast<uint32_t>(add.size())).Bytes(add)));
  ASSERT_EQ(d.PendingRecords(), 1u);
  EXPECT_TRUE(d.lz.filters.pending[0]->skipOnce);
  d.lz.Flush();
  EXPECT_EQ(d.Written(), "abcd");  // the block at position 0 is a later one's
  EXPECT_FALSE(d.lz.filters.pending[0]->skipOnce);
}

TEST(Filters, AProgramWithABadCheckByteLeavesItsBlockAlone) {
  Decoder d(4);
  Bytes add = AddToEveryByte(1);
  add[0] ^= 0x10;
  ASSERT_TRUE(d.Define(LENGTH, BodyBits().Number(0).Number(4).Number(static_cast<uint32_t>(add.size())).Bytes(add)));
  d.Put("abcd");
  d.lz.Flush();
  EXPECT_EQ(d.Written(), "abcd");
}

TEST(Filters, UsedTypesNameTheFilters) {
  char text[64];
  DescribeFilterTypes(0, text, sizeof text);
  EXPECT_STREQ(text, "");
  DescribeFilterTypes((1u << 1) | (1u << 6) | 1u, text, sizeof text);
  EXPECT_STREQ(text, "x86 delta custom");
  Decoder d(4);
  Bytes add = AddToEveryByte(1);
  ASSERT_TRUE(d.Define(LENGTH, BodyBits().Number(0).Number(4).Number(static_cast<uint32_t>(add.size())).Bytes(add)));
  EXPECT_EQ(d.lz.filters.usedTypes, 1u);
}

}  // namespace
