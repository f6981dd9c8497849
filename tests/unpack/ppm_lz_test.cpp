// PPM blocks inside the LZ decoder's streams: the escape codes, blocks of
// both kinds in one entry, solid entries that continue the model and the
// escape byte, and a filter defined through the model. The model symbols
// are chosen by hand and coded with the packer's PPM encoder; each expected
// output is worked out from the escape codes' rules in the comments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pack/ppm_encoder.h"
#include "unpack/filter_code.h"
#include "unpack/lz_decoder.h"
#include "unpack/lz_decoder_probe.h"
#include "unpack/lz_stream_builder.h"

namespace {

using Bytes = std::vector<uint8_t>;

class PpmInLzTest : public testing::Test {
 protected:
  UnpackIO io;
  LzDecoder decoder{&io};
  Bytes sink;
  Bytes stream;
  PpmEncoder encoder{&stream};

  std::string Decode(const Bytes& packed, int64_t limit, bool solid = false) {
    io.SetMemoryInput(packed.data(), packed.size());
    sink.assign(static_cast<size_t>(limit), 0);
    io.SetMemoryOutput(sink.data(), sink.size());
    decoder.DecodeEntry(29, solid, limit);
    return std::string(reinterpret_cast<char*>(sink.data()), io.UnpackedWritten());
  }
  // Model symbols, as they are.
  void Symbols(const std::string& symbols) {
    for (unsigned char c : symbols) encoder.EncodeByte(c);
  }
  void Symbols(const Bytes& symbols) {
    for (uint8_t c : symbols) encoder.EncodeByte(c);
  }
  // The stream so far, which is then started anew.
  Bytes Take() {
    Bytes taken = stream;
    stream.clear();
    return taken;
  }
};

TEST_F(PpmInLzTest, EscapeCodes) {
  ASSERT_TRUE(encoder.StartBlock(4, 1, 2, true));
  Symbols("abc");
  // 4: distance bytes 0, 0, 1 and length byte 0, a match of 0 + 32 bytes
  // at distance 1 + 2 = 3: "abc" repeated, ending with "ab".
  Symbols(Bytes{2, 4, 0, 0, 1, 0});
  // 5: length byte 6, a run of 6 + 4 bytes of the last byte, 'b'.
  Symbols(Bytes{2, 5, 6});
  // 1, and any code above 5: the escape byte itself, the code dropped.
  Symbols(Bytes{2, 1, 2, 7, 2, 255});
  Symbols("z");
  Symbols(Bytes{2, 2});  // the end of the entry: what follows is not read
  Symbols("never");
  encoder.FinishEntry();
  std::string expected = "abc";
  for (int i = 0; i < 32; i++) expected += "abc"[i % 3];
  expected += std::string(10, 'b') + "\x02\x02\x02" + "z";
  EXPECT_EQ(Decode(Take(), 1000), expected);
}

TEST_F(PpmInLzTest, AMatchMayReachBackMoreThanTheWindow) {
  // Distance bytes 0x40, 0, 0 are 0x400000 + 2 back, the window size plus
  // 2: the same bytes as 2 back. Length byte 3: 35 bytes of "xy" repeated.
  ASSERT_TRUE(encoder.StartBlock(2, 1, 2, true));
  Symbols("xy");
  Symbols(Bytes{2, 4, 0x40, 0, 0, 3});
  encoder.FinishEntry();
  std::string expected;
  for (int i = 0; i < 37; i++) expected += "xy"[i % 2];
  EXPECT_EQ(Decode(Take(), 100), expected);
}

TEST_F(PpmInLzTest, BlocksOfBothKindsInOneEntry) {
  ASSERT_TRUE(encoder.StartBlock(3, 1, 2, true));
  Symbols("ppm ");
  encoder.FinishBlockForNewHeader();  // escape, 0: a block header follows
  // An LZ block, then (symbol 256 and bit 1) a new block whose header,
  // byte-aligned, is PPM again and continues the model.
  BitWriter lz;
  LzCodes codes = LzCodes::Flat();
  PutHeader(lz, codes, false, Bytes(404, 0));
  for (unsigned char c : std::string("lz ")) codes.main.Put(lz, c);
  codes.main.Put(lz, 256);
  lz.Put(1, 1);
  lz.AlignToByte();
  stream.insert(stream.end(), lz.bytes.begin(), lz.bytes.end());
  ASSERT_TRUE(encoder.StartBlock(0, 0, 2, false));
  Symbols("ppm again");
  encoder.FinishEntry();
  EXPECT_EQ(Decode(Take(), 100), "ppm lz ppm again");
}

TEST_F(PpmInLzTest, SolidEntriesKeepTheModelAndTheEscapeByte) {
  // Entry 1 makes 'e' the escape byte; entry 2 continues the model with it,
  // so that byte 2 is a plain literal there. Entry 3, not solid, starts with
  // escape byte 2 again and a model of another size.
  ASSERT_TRUE(encoder.StartBlock(5, 1, 'e', true));
  for (unsigned char c : std::string("one\x02")) encoder.EncodeLiteral(c);
  encoder.FinishEntry();
  EXPECT_EQ(Decode(Take(), 100), "one\x02");
  ASSERT_TRUE(encoder.StartBlock(0, 0, 'e', false));
  EXPECT_EQ(stream, Bytes{0x80});  // no new escape byte in the header
  for (unsigned char c : std::string("two\x02 escape")) encoder.EncodeLiteral(c);
  encoder.FinishEntry();
  EXPECT_EQ(Decode(Take(), 100, true), "two\x02 escape");

  PpmEncoder fresh(&stream);
  ASSERT_TRUE(fresh.StartBlock(5, 2, 2, true));
  for (unsigned char c : std::string("three\x02 e")) fresh.EncodeLiteral(c);
  fresh.FinishEntry();
  EXPECT_EQ(Decode(Take(), 100), "three\x02 e");
}

TEST_F(PpmInLzTest, BlockHeadersThatCannotStart) {
  // Order code 0 is order 1: refused, and the model memory is freed, so
  // that a following solid entry cannot continue either. A continuing
  // header as the first PPM block of a decoder fails the same way.
  const Bytes orderOne = {0xA0, 0x00, 0, 0, 0, 0};
  const Bytes continuing = {0x80, 0, 0, 0, 0};
  EXPECT_EQ(Decode(continuing, 10), "");
  ASSERT_TRUE(encoder.StartBlock(2, 1, 2, true));
  Symbols("a");
  encoder.FinishEntry();
  EXPECT_EQ(Decode(Take(), 10), "a");
  EXPECT_EQ(Decode(orderOne, 10, true), "");
  EXPECT_EQ(LzDecoderProbe(decoder).blockMode, BlockMode::Ppm);
  EXPECT_EQ(Decode(continuing, 10, true), "");
}

TEST_F(PpmInLzTest, AFilterDefinedThroughTheModel) {
  using namespace filter_code;
  // Flags 0x80 (a program number follows), 0x20 (a block length follows)
  // and body length code 7: two bytes, high first. Body: number 1 (program
  // 0, new), block start 0, length 5, bytecode size and bytecode. The
  // program flips bit 0x20 of each byte of the block, the next 5 bytes.
  Bytes code = FlipCase();
  BodyBits body;
  body.Number(1).Number(0).Number(5).Number(static_cast<uint32_t>(code.size())).Bytes(code);
  const Bytes& b = body.Get();
  ASSERT_TRUE(encoder.StartBlock(6, 1, 2, true));
  Symbols(Bytes{2, 3, 0x80 | 0x20 | 7, 0, static_cast<uint8_t>(b.size())});
  Symbols(b);
  Symbols("hello world");
  encoder.FinishEntry();
  EXPECT_EQ(Decode(Take(), 100), "HELLO world");
}

}  // namespace
