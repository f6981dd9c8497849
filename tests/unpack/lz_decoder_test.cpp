// Hand-built streams. Each expected output is worked out from the format's
// rules in the comments next to it; the stream builder only encodes.
#include "unpack/lz_decoder.h"
#include "unpack/lz_decoder_probe.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "test_files.h"
#include "unpack/lz_reference.h"
#include "unpack/lz_stream_builder.h"

namespace {

constexpr uint32_t WINDOW = 0x400000;

struct Stream {
  BitWriter out;
  LzCodes codes = LzCodes::Flat();

  Stream& Header(bool keepPrevious = false, const std::vector<uint8_t>& previous = std::vector<uint8_t>(404, 0)) {
    PutHeader(out, codes, keepPrevious, previous);
    return *this;
  }
  Stream& Lit(const std::string& text) {
    for (unsigned char c : text) codes.main.Put(out, c);
    return *this;
  }
  Stream& Sym(int symbol) {
    codes.main.Put(out, symbol);
    return *this;
  }
  Stream& Bits(uint32_t value, int count) {
    out.Put(value, count);
    return *this;
  }
  Stream& Dist(int slot) {
    codes.dist.Put(out, slot);
    return *this;
  }
  Stream& Low(int value) {
    codes.lowDist.Put(out, value);
    return *this;
  }
  Stream& RepLen(int k) {
    codes.repLen.Put(out, k);
    return *this;
  }
  // Symbol 256 and the two-bit end code: 0b00 keeps the tables for the next
  // solid entry, 0b01 makes it start with a block header.
  Stream& End(uint32_t form = 0) { return Sym(256).Bits(form, 2); }
  std::vector<uint8_t> Bytes() const { return out.bytes; }
};

// Appends a match to an expected output the way the format copies: byte by
// byte from `distance` back, so an overlapping copy repeats what it wrote.
void Copy(std::string& expected, size_t distance, size_t length) {
  for (size_t i = 0; i < length; i++) expected += expected[expected.size() - distance];
}

class LzDecoderTest : public testing::Test {
 protected:
  UnpackIO io;
  LzDecoder decoder{&io};
  std::vector<uint8_t> sink;

  std::string Decode(const std::vector<uint8_t>& packed, int64_t limit, bool solid = false, int version = 29) {
    static const uint8_t none = 0;  // the pipe takes a null address for "no memory input"
    io.SetMemoryInput(packed.empty() ? &none : packed.data(), packed.size());
    sink.assign(static_cast<size_t>(limit > 0 ? limit : 0), 0);
    io.SetMemoryOutput(sink.data(), sink.size());
    decoder.DecodeEntry(version, solid, limit);
    return std::string(reinterpret_cast<char*>(sink.data()), io.UnpackedWritten());
  }
};

TEST_F(LzDecoderTest, LiteralsAndTheEndFormsOfSolidEntries) {
  // Entry 1 ends with 0b00: the tables stay valid.
  EXPECT_EQ(Decode(Stream().Header().Lit("abc").End(0b00).Bytes(), 100), "abc");
  EXPECT_TRUE(LzDecoderProbe(decoder).tablesValid);
  // Entry 2 is solid and starts with symbols at once; it ends with 0b01.
  Stream second;
  EXPECT_EQ(Decode(second.Lit("de").End(0b01).Bytes(), 100, true), "de");
  EXPECT_FALSE(LzDecoderProbe(decoder).tablesValid);
  // Entry 3 must start with a block header. Its codes: 'x' = 0, 256 = 10,
  // 271 = 11; one distance code (slot 5, base 6, one extra bit).
  std::vector<uint8_t> mainLengths(299, 0), distLengths(60, 0);
  mainLengths['x'] = 1;
  mainLengths[256] = 2;
  mainLengths[271] = 2;
  distLengths[5] = 1;
  Stream third;
  third.codes = LzCodes::FromLengths(mainLengths, distLengths, std::vector<uint8_t>(17, 0),
                                     std::vector<uint8_t>(28, 0));
  // The window holds "abcdexx" at 0..6: a match of 3 at distance 6+1+0 = 7
  // copies "abc" from the first entry.
  third.Header().Lit("xx").Sym(271).Dist(5).Bits(0, 1).End();
  EXPECT_EQ(Decode(third.Bytes(), 100, true), "xxabc");
  EXPECT_EQ(LzDecoderProbe(decoder).writePos, 10u);
}

TEST_F(LzDecoderTest, NewBlockWithTablesCodedAgainstThePreviousOnes) {
  Stream s;
  s.Header().Lit("ab").Sym(256).Bits(1, 1);  // bit 0x8000: a new block follows
  // The new lengths are coded against the flat ones (bit 0x4000): 'z' gets
  // 9 + 15 = 24 & 15 = 8 bits, everything else stays.
  std::vector<uint8_t> previous = s.codes.AllLengths();
  std::vector<uint8_t> mainLengths(299, 9);
  mainLengths['z'] = 8;
  s.codes = LzCodes::FromLengths(mainLengths, std::vector<uint8_t>(60, 6), std::vector<uint8_t>(17, 5),
                                 std::vector<uint8_t>(28, 5));
  s.Header(true, previous).Lit("zaz").End();
  EXPECT_EQ(Decode(s.Bytes(), 100), "abzaz");
  EXPECT_EQ(LzDecoderProbe(decoder).prevLengths[int{'z'}], 8);
  EXPECT_EQ(LzDecoderProbe(decoder).prevLengths[int{'y'}], 9);
  EXPECT_EQ(LzDecoderProbe(decoder).prevLengths[403], 5);
}

TEST_F(LzDecoderTest, Matches) {
  struct Case {
    const char* name;
    std::string prefix;
    int lengthSymbol;  // 271 + k
    uint32_t lengthExtra;
    int lengthBits;
    int slot;
    uint32_t distExtra;
    int distBits;
    std::string expected;
  } cases[] = {
      // k = 7: length 7 + 3 = 10; slot 0: distance 1. The copy repeats 'a'.
      {"overlap", "a", 278, 0, 0, 0, 0, 0, "a" + std::string(10, 'a')},
      // k = 12: length 16 + 3 + 1 = 20; slot 5: distance 6 + 1 + 1 = 8.
      {"word copy", "abcdefgh", 283, 1, 2, 5, 1, 1, "abcdefgh" "abcdefgh" "abcdefgh" "abcd"},
      // k = 8: length 8 + 3 + 0 = 11; slot 2: distance 3.
      {"overlap by 3", "xyz", 279, 0, 1, 2, 0, 0, "xyz" "xyzxyzxyzxy"},
      // k = 0: length 3; slot 9 (base 24, 3 bits): distance 24 + 1 + 5 = 30,
      // from "0123456789ABCDEFGHIJKLMNOPQRSTUV" at 32 - 30 = 2.
      {"slot 9", "0123456789ABCDEFGHIJKLMNOPQRSTUV", 271, 0, 0, 9, 5, 3,
       "0123456789ABCDEFGHIJKLMNOPQRSTUV" "234"},
  };
  for (const Case& c : cases) {
    Stream s;
    s.Header().Lit(c.prefix).Sym(c.lengthSymbol).Bits(c.lengthExtra, c.lengthBits);
    s.Dist(c.slot).Bits(c.distExtra, c.distBits).End();
    EXPECT_EQ(Decode(s.Bytes(), 1000), c.expected) << c.name;
  }
}

TEST_F(LzDecoderTest, RepeatDistancesAndTheLastMatch) {
  Stream s;
  s.Header().Lit("abcdefgh");
  s.Sym(271).Dist(5).Bits(1, 1);  // length 3, distance 6+1+1 = 8: "abc"
  s.Sym(271).Dist(5).Bits(0, 1);  // distance 7: from 4: "efg"
  s.Sym(271).Dist(4).Bits(1, 1);  // distance 4+1+1 = 6: from 8: "abc"
  s.Sym(271).Dist(4).Bits(0, 1);  // distance 5: from 12: "fga"
  // repDist = {5, 6, 7, 8}. 261 takes index 2 (7) and leaves {7, 5, 6, 8};
  // repeat length k = 2: 2 + 2 = 4 bytes from 20 - 7 = 13: "gabc".
  s.Sym(261).RepLen(2);
  // 259 takes 7 again: k = 0, 2 bytes from 24 - 7 = 17: "fg".
  s.Sym(259).RepLen(0);
  // 262 takes index 3 (8) -> {8, 7, 5, 6}; k = 8 with one bit 1: 8 + 2 + 1 = 11
  // bytes from 26 - 8 = 18, overlapping: "gagabcfg" then "gag".
  s.Sym(262).RepLen(8).Bits(1, 1);
  // 258 repeats the last match, 11 at distance 8, from 37 - 8 = 29.
  s.Sym(258).End();
  EXPECT_EQ(Decode(s.Bytes(), 1000),
            "abcdefgh" "abc" "efg" "abc" "fga" "gabc" "fg" "gagabcfggag" "abcfggagabc");
  EXPECT_EQ(LzDecoderProbe(decoder).repDist[0], 8u);
  EXPECT_EQ(LzDecoderProbe(decoder).repDist[1], 7u);
  EXPECT_EQ(LzDecoderProbe(decoder).repDist[2], 5u);
  EXPECT_EQ(LzDecoderProbe(decoder).repDist[3], 6u);
  EXPECT_EQ(LzDecoderProbe(decoder).lastMatchLength, 11u);
  EXPECT_EQ(LzDecoderProbe(decoder).lastMatchDistance, 8u);
}

TEST_F(LzDecoderTest, ShortMatchesAndSymbol258WithoutAMatch) {
  Stream s;
  s.Header().Sym(258);  // no match yet: nothing
  s.Lit("abcdefghij");
  s.Sym(264).Bits(2, 2);  // k = 1: distance 4 + 1 + 2 = 7, from 3: "de"
  s.Sym(265).Bits(0, 3);  // k = 2: distance 8 + 1 + 0 = 9, from 3: "de"
  s.Sym(263).Bits(0, 2);  // k = 0: distance 1: "ee"
  s.Sym(258).End();       // the last match again: "ee"
  EXPECT_EQ(Decode(s.Bytes(), 1000), "abcdefghij" "de" "de" "ee" "ee");
  EXPECT_EQ(LzDecoderProbe(decoder).repDist[0], 1u);
  EXPECT_EQ(LzDecoderProbe(decoder).repDist[1], 9u);
  EXPECT_EQ(LzDecoderProbe(decoder).repDist[2], 7u);
  EXPECT_EQ(LzDecoderProbe(decoder).repDist[3], 0u);
  EXPECT_EQ(LzDecoderProbe(decoder).lastMatchLength, 2u);
}

TEST_F(LzDecoderTest, LowDistanceRepeatCode) {
  std::string literals;
  for (int i = 0; i < 64; i++) literals += static_cast<char>(0x40 + i);
  Stream s;
  s.Header().Lit(literals);
  // Slot 10: base 32, four extra bits, all of them low bits: 33 + low value.
  s.Sym(271).Dist(10).Low(5);   // distance 38; lastLowDist = 5
  s.Sym(271).Dist(10).Low(16);  // 16: lastLowDist again (38), and 15 more without a symbol
  s.Sym(271).Dist(11);          // slot 11, base 48: 49 + 5 = 54
  for (int i = 0; i < 14; i++) s.Sym(271).Dist(10);  // 38 each
  s.Sym(271).Dist(10).Low(0);   // the repeat is used up: a symbol again, 33
  s.End();
  std::string expected = literals;
  Copy(expected, 38, 3);
  Copy(expected, 38, 3);
  Copy(expected, 54, 3);
  for (int i = 0; i < 14; i++) Copy(expected, 38, 3);
  Copy(expected, 33, 3);
  EXPECT_EQ(Decode(s.Bytes(), 1000), expected);
  EXPECT_EQ(LzDecoderProbe(decoder).lastLowDist, 0u);
  EXPECT_EQ(LzDecoderProbe(decoder).lowDistRepeat, 0);
}

// Long outputs: reports the size and the first difference instead of the texts.
void ExpectSame(const std::string& actual, const std::string& expected) {
  EXPECT_EQ(actual.size(), expected.size());
  size_t n = actual.size() < expected.size() ? actual.size() : expected.size();
  for (size_t i = 0; i < n; i++)
    if (actual[i] != expected[i]) {
      ADD_FAILURE() << "first difference at " << i;
      return;
    }
}

std::string Pattern(size_t length) {
  std::string p;
  while (p.size() < length) p += "0123";
  return p.substr(0, length);
}

TEST_F(LzDecoderTest, LengthGrowsAtDistances0x2000And0x40000) {
  // 4 + 258 * 32 = 8260 bytes of "0123"...
  Stream s;
  s.Header().Lit("0123");
  for (int i = 0; i < 32; i++) s.Sym(298).Bits(31, 5).Dist(3);
  // k = 0 (length 3). Slot 25: base 6144, 11 bits (7 high, 4 low):
  // 6145 + 127 * 16 + 15 = 0x2000 -> length 4, from 8260 - 8192 = 68: "0123".
  s.Sym(271).Dist(25).Bits(127, 7).Low(15);
  // 6145 + 127 * 16 + 14 = 0x1FFF -> length stays 3, from 8264 - 8191 = 73: "123".
  s.Sym(271).Dist(25).Bits(127, 7).Low(14);
  s.End();
  ExpectSame(Decode(s.Bytes(), 100000), Pattern(8260) + "0123" + "123");

  // 4 + 258 * 1017 = 262390 bytes. Slot 35: base 196608, 16 bits (12 high):
  // 196609 + 4095 * 16 + 15 = 0x40000 -> length 3 + 2 = 5, from 262390 -
  // 262144 = 246: "23012"; one less -> length 3 + 1 = 4, from 262395 - 262143
  // = 252: "0123".
  Stream t;
  t.Header().Lit("0123");
  for (int i = 0; i < 1017; i++) t.Sym(298).Bits(31, 5).Dist(3);
  t.Sym(271).Dist(35).Bits(4095, 12).Low(15);
  t.Sym(271).Dist(35).Bits(4095, 12).Low(14);
  t.End();
  ExpectSame(Decode(t.Bytes(), 300000), Pattern(262390) + "23012" + "0123");
}

TEST_F(LzDecoderTest, CodeLengthRunsAndEscapes) {
  BitWriter out;
  out.Put(0, 2);  // LZ block, lengths not relative
  // Code-length code: 15 then 6 -> 8 zeros (0..7); 2 for symbol 8; 15 then 4
  // -> 6 zeros (9..14); 15 then 0 -> length 15 for symbol 15; then 2, 3, 3, 3
  // for symbols 16 to 19.
  for (uint32_t v : {15u, 6u, 2u, 15u, 4u, 15u, 0u, 2u, 3u, 3u, 3u}) out.Put(v, 4);
  std::vector<uint8_t> codeLengths(20, 0);
  codeLengths[8] = 2;
  codeLengths[15] = 15;
  codeLengths[16] = 2;
  codeLengths[17] = codeLengths[18] = codeLengths[19] = 3;
  PrefixCode lengthsCode(codeLengths);
  auto put = [&](int symbol, uint32_t extra, int bits) {
    lengthsCode.Put(out, symbol);
    out.Put(extra, bits);
  };
  put(8, 0, 0);     // L[0] = 8
  put(16, 2, 3);    // 2 + 3 = 5 more of 8: L[1..5]
  put(18, 0, 3);    // 3 zeros: L[6..8]
  put(19, 127, 7);  // 138 zeros: L[9..146]
  put(19, 98, 7);   // 109 zeros: L[147..255]
  put(8, 0, 0);     // L[256] = 8
  put(19, 31, 7);   // 42 zeros: L[257..298]
  put(15, 0, 0);    // L[299] = 15 (a 15-bit code of the code-length code)
  put(19, 40, 7);   // 51 zeros: L[300..350]
  put(8, 0, 0);     // L[351] = 8
  put(17, 127, 7);  // 138 repeats of 8, stopped at 404: L[352..403]
  // Main codes: symbols 0..5 and 256, 8 bits each, in that order: 3 is
  // 00000011 and 256 is 00000110.
  out.Put(3, 8);
  out.Put(6, 8);
  out.Put(0, 2);
  EXPECT_EQ(Decode(out.bytes, 100), std::string("\x03", 1));
  std::vector<uint8_t> expected(404, 0);
  for (int i = 0; i <= 5; i++) expected[i] = 8;
  expected[256] = 8;
  expected[299] = 15;
  for (int i = 351; i < 404; i++) expected[i] = 8;
  LzDecoderProbe probe(decoder);
  EXPECT_EQ(std::vector<uint8_t>(probe.prevLengths, probe.prevLengths + 404), expected);
}

TEST_F(LzDecoderTest, LongCodesOfTheMainAndDistanceTables) {
  // 'a'..'n' get 1 to 14 bits, 256 and 271 15 bits; distance slot 2 one bit
  // and slot 3 fifteen.
  std::vector<uint8_t> mainLengths(299, 0), distLengths(60, 0);
  for (int i = 0; i < 14; i++) mainLengths['a' + i] = static_cast<uint8_t>(i + 1);
  mainLengths[256] = mainLengths[271] = 15;
  distLengths[2] = 1;
  distLengths[3] = 15;
  Stream s;
  s.codes = LzCodes::FromLengths(mainLengths, distLengths, std::vector<uint8_t>(17, 0),
                                 std::vector<uint8_t>(28, 0));
  // Length 3 at slot 3 (distance 4): "klm".
  s.Header().Lit("abcdefghijklmn").Sym(271).Dist(3).Lit("na").End();
  EXPECT_EQ(Decode(s.Bytes(), 100), "abcdefghijklmn" "klm" "na");
}

TEST_F(LzDecoderTest, OutputBeyondTheEntrySizeIsDropped) {
  EXPECT_EQ(Decode(Stream().Header().Lit("abcdefgh").End().Bytes(), 5), "abcde");
  EXPECT_EQ(io.UnpackedWritten(), 5u);
  EXPECT_EQ(LzDecoderProbe(decoder).outputDone, 8);
}

TEST_F(LzDecoderTest, InputEndingEarly) {
  // Header: 2 + 20 * 4 + 404 * 5 = 2102 bits; "ab" brings it to 2120 bits,
  // exactly 265 bytes. A step still starts at byte 265 (not past the valid
  // bytes): nine zero bits beyond the data decode as literal 0. The next step
  // would start at byte 266, past them, and the entry ends.
  std::vector<uint8_t> packed = Stream().Header().Lit("ab").Bytes();
  ASSERT_EQ(packed.size(), 265u);
  EXPECT_EQ(Decode(packed, 100), std::string("ab\0", 3));

  // A header cut short: nothing is decoded and the tables are not valid.
  packed.resize(100);
  EXPECT_EQ(Decode(packed, 100), "");
  EXPECT_FALSE(LzDecoderProbe(decoder).tablesValid);
  EXPECT_EQ(Decode({}, 100), "");
}

TEST_F(LzDecoderTest, LongInputAcrossBufferRefills) {
  // 40000 literals of 9 bits: 45000+ packed bytes, more than one buffer.
  std::vector<uint8_t> bytes = RandomBytes(40000, 1);
  std::string text(bytes.begin(), bytes.end());
  ExpectSame(Decode(Stream().Header().Lit(text).End().Bytes(), 100000), text);
}

TEST_F(LzDecoderTest, OtherVersionsAndDefinitionsOrBlocksThatCannotBeRead) {
  std::vector<uint8_t> packed = Stream().Header().Lit("ab").End().Bytes();
  EXPECT_EQ(Decode(packed, 100, false, 20), "");
  EXPECT_EQ(io.PackedRead(), 0u);
  EXPECT_EQ(Decode(packed, 100, false, 36), "ab");
  // A filter definition that cannot be read (here the bits after symbol 257
  // are those of a literal and the end) ends the entry; what came before is
  // written.
  EXPECT_EQ(Decode(Stream().Header().Lit("ab").Sym(257).Lit("c").End().Bytes(), 100), "ab");
  // So does a PPM block that cannot start: it would continue a model that no
  // earlier block has made (ppm_lz_test.cpp has PPM blocks that decode).
  EXPECT_EQ(Decode({0x80, 0x00, 0x00, 0x00, 0x00}, 100), "");
  EXPECT_EQ(LzDecoderProbe(decoder).blockMode, BlockMode::Ppm);
}

// 0x400000 - 260 bytes of 'a' (one literal, 16255 matches of 258 and one of
// 253 at distance 1), then a match of 260 (the longest: 258 + 2 for a distance
// of 0x40000) that ends exactly where the unwritten bytes begin. The window
// must be flushed before it; otherwise the write position would reach the
// flushed position, the window would read as written and all 4 MB be lost.
std::vector<uint8_t> FullWindowStream() {
  Stream s;
  s.Header().Lit("a");
  for (int i = 0; i < 16255; i++) s.Sym(298).Bits(31, 5).Dist(0);
  s.Sym(298).Bits(26, 5).Dist(0);
  s.Sym(298).Bits(31, 5).Dist(35).Bits(4095, 12).Low(15);
  return s.End().Bytes();
}

TEST_F(LzDecoderTest, TheLongestMatchCannotOverrunUnwrittenBytes) {
  std::string output = Decode(FullWindowStream(), WINDOW);
  EXPECT_EQ(output.size(), WINDOW);
  EXPECT_EQ(output.find_first_not_of('a'), std::string::npos);
  EXPECT_EQ(LzDecoderProbe(decoder).writePos, 0u);
  EXPECT_EQ(LzDecoderProbe(decoder).flushedPos, 0u);
}

TEST_F(LzDecoderTest, AnOverrunEndsTheEntryAtTheNextFlush) {
  // The first flush comes when fewer than the margin's bytes are free; its
  // output passes the limit, and the entry ends without the final flush.
  EXPECT_EQ(Decode(FullWindowStream(), 1000), std::string(1000, 'a'));
  EXPECT_GT(LzDecoderProbe(decoder).outputDone, 1000);
  EXPECT_LT(LzDecoderProbe(decoder).outputDone, static_cast<int64_t>(WINDOW));
}

TEST_F(LzDecoderTest, MatchesAcrossTheWindowEnd) {
  // "0123" up to 0x400000 - 5: 16256 matches of 258 and one of 247 (224 + 3
  // + 20) at distance 4.
  Stream s;
  s.Header().Lit("0123");
  for (int i = 0; i < 16256; i++) s.Sym(298).Bits(31, 5).Dist(3);
  s.Sym(298).Bits(20, 5).Dist(3);
  // Length 10 at distance 4 runs over the window end; then length 10 at
  // distance 13 (slot 7: base 12, 2 bits, extra 0) reads across it.
  s.Sym(278).Dist(3).Sym(278).Dist(7).Bits(0, 2).End();
  std::string expected = Pattern(WINDOW - 5);
  Copy(expected, 4, 10);
  Copy(expected, 13, 10);
  ExpectSame(Decode(s.Bytes(), WINDOW + 100), expected);
  EXPECT_EQ(LzDecoderProbe(decoder).writePos, 15u);
}

// Random streams of every symbol kind, with random tables (often over-
// subscribed or incomplete), then damaged by flipped bits, cuts and junk.
std::vector<uint8_t> RandomStream(std::mt19937& random, bool withHeader) {
  auto pick = [&](uint32_t n) { return static_cast<uint32_t>(random() % n); };
  auto randomCodes = [&] {
    if (pick(2) == 0) return LzCodes::Flat();
    std::vector<uint8_t> lengths[4] = {std::vector<uint8_t>(299), std::vector<uint8_t>(60),
                                       std::vector<uint8_t>(17), std::vector<uint8_t>(28)};
    for (auto& list : lengths)
      for (auto& l : list) l = static_cast<uint8_t>(pick(3) == 0 ? 0 : 1 + pick(15));
    return LzCodes::FromLengths(lengths[0], lengths[1], lengths[2], lengths[3]);
  };
  Stream s;
  s.codes = randomCodes();
  if (withHeader) s.Header();
  int steps = 1 + static_cast<int>(pick(300));
  for (int i = 0; i < steps; i++) {
    uint32_t kind = pick(100);
    if (kind < 45) {
      s.Sym(static_cast<int>(pick(256)));
    } else if (kind < 70) {
      s.Sym(271 + static_cast<int>(pick(28))).Bits(pick(32), 5);
      s.Dist(static_cast<int>(pick(60))).Bits(pick(1u << 14), 14).Low(static_cast<int>(pick(17)));
    } else if (kind < 80) {
      s.Sym(259 + static_cast<int>(pick(4))).RepLen(static_cast<int>(pick(28))).Bits(pick(32), 5);
    } else if (kind < 90) {
      s.Sym(263 + static_cast<int>(pick(8))).Bits(pick(64), 6);
    } else if (kind < 96) {
      s.Sym(258);
    } else if (kind < 98) {
      std::vector<uint8_t> previous = s.codes.AllLengths();
      s.Sym(256).Bits(1, 1);
      s.codes = randomCodes();
      s.Header(pick(2) == 0, previous);
    } else {
      s.End(pick(4));
    }
  }
  if (pick(4) != 0) s.End(pick(2));
  std::vector<uint8_t> bytes = s.Bytes();
  switch (pick(4)) {
    case 0:
      break;
    case 1:
      for (uint32_t flips = 1 + pick(4); flips > 0 && !bytes.empty(); flips--)
        bytes[pick(static_cast<uint32_t>(bytes.size()))] ^= static_cast<uint8_t>(1u << pick(8));
      break;
    case 2:
      bytes.resize(pick(static_cast<uint32_t>(bytes.size()) + 1));
      break;
    default:
      for (uint32_t junk = pick(200); junk > 0; junk--) bytes.push_back(static_cast<uint8_t>(pick(256)));
      break;
  }
  return bytes;
}

TEST(LzDecoderReference, SameBytesAsThePlainAlgorithmOnIntactAndDamagedStreams) {
  UnpackIO io;
  std::unique_ptr<LzDecoder> decoder(new LzDecoder(&io));
  std::unique_ptr<ReferenceLz> reference(new ReferenceLz);
  std::vector<uint8_t> sink(200000);
  std::mt19937 random(36);
  int compared = 0;
  bool fresh = true;
  for (int round = 0; round < 400; round++) {
    bool solid = !fresh && round % 3 != 0;
    std::vector<uint8_t> packed = RandomStream(random, !solid || random() % 2 == 0);
    int64_t limit = static_cast<int64_t>(random() % sink.size());
    static const uint8_t none = 0;
    io.SetMemoryInput(packed.empty() ? &none : packed.data(), packed.size());
    io.SetMemoryOutput(sink.data(), sink.size());
    decoder->DecodeEntry(29, solid, limit);
    std::string actual(reinterpret_cast<char*>(sink.data()), io.UnpackedWritten());
    std::string expected = reference->DecodeEntry(packed, limit, solid);
    fresh = false;
    if (reference->unmodelled) {
      decoder.reset(new LzDecoder(&io));
      reference.reset(new ReferenceLz);
      fresh = true;
      continue;
    }
    compared++;
    ASSERT_EQ(actual.size(), expected.size()) << "round " << round;
    ASSERT_TRUE(actual == expected) << "round " << round;
    ASSERT_EQ(LzDecoderProbe(*decoder).writePos, reference->writePos) << "round " << round;
    ASSERT_EQ(LzDecoderProbe(*decoder).flushedPos, reference->flushedPos) << "round " << round;
    ASSERT_EQ(LzDecoderProbe(*decoder).tablesValid, reference->tablesValid) << "round " << round;
    ASSERT_EQ(LzDecoderProbe(*decoder).outputDone, reference->outputDone) << "round " << round;
    for (int i = 0; i < 4; i++) ASSERT_EQ(LzDecoderProbe(*decoder).repDist[i], reference->rep[i]) << "round " << round;
    ASSERT_EQ(LzDecoderProbe(*decoder).lastMatchLength, reference->lastLength) << "round " << round;
    ASSERT_EQ(LzDecoderProbe(*decoder).lastMatchDistance, reference->lastDistance) << "round " << round;
    ASSERT_EQ(LzDecoderProbe(*decoder).lowDistRepeat, reference->lowRepeat) << "round " << round;
    ASSERT_EQ(LzDecoderProbe(*decoder).lastLowDist, reference->lowDist) << "round " << round;
  }
  // Most rounds meet neither a filter definition nor a PPM block.
  EXPECT_GT(compared, 300);
}

}  // namespace
