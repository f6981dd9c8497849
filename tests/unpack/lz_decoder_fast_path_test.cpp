// The fast decoder's shortcuts against the plain algorithm (lz_reference.h):
// - matches are copied in pieces that may run past the match's end; the bytes
//   there must keep their old values for matches that reach a whole window
//   back, also in the next entry;
// - two literals whose codes fit one table entry are decoded at once, yet the
//   checks that the plain algorithm makes between them (flushing the nearly
//   full window, refilling the input, ending at the input's end) must happen
//   just as they would.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "unpack/lz_decoder.h"
#include "unpack/lz_decoder_probe.h"
#include "unpack/lz_reference.h"
#include "unpack/lz_stream_builder.h"

namespace {

constexpr uint32_t WINDOW = 0x400000;
// Distance slot 59: base 0x3C0000, 14 high bits and 4 low bits follow.
constexpr uint32_t FAR_SLOT = 59;
constexpr uint32_t FAR_BASE = 0x3C0000;

struct Stream {
  BitWriter out;
  LzCodes codes = LzCodes::Flat();

  Stream& Header() {
    PutHeader(out, codes);
    return *this;
  }
  Stream& Lit(int c) {
    codes.main.Put(out, c);
    return *this;
  }
  // A match of length LENGTH_BASE[k] + 3 (+1 from 0x2000, +2 from 0x40000).
  Stream& Match(int k, uint32_t lengthExtra, int lengthBits, uint32_t distance) {
    codes.main.Put(out, 271 + k);
    out.Put(lengthExtra, lengthBits);
    if (distance > FAR_BASE) {
      uint32_t rest = distance - 1 - FAR_BASE;
      codes.dist.Put(out, FAR_SLOT);
      out.Put(rest >> 4, 14);
      codes.lowDist.Put(out, static_cast<int>(rest & 15));
    } else {
      // Slots 0 to 3: distances 1 to 4, no extra bits.
      codes.dist.Put(out, static_cast<int>(distance - 1));
    }
    return *this;
  }
  // Symbols 263 to 270: length 2, distances from 1, 5, 9, 17, 33, 65, 129
  // and 193 with 2, 2, 3, 4, 5, 6, 6 and 6 bits.
  Stream& Short(int k, uint32_t extra) {
    static const int BITS[8] = {2, 2, 3, 4, 5, 6, 6, 6};
    codes.main.Put(out, 263 + k);
    out.Put(extra & ((1u << BITS[k]) - 1), BITS[k]);
    return *this;
  }
  Stream& End(uint32_t form) {
    codes.main.Put(out, 256);
    out.Put(form, 2);
    return *this;
  }
};

class LzDecoderFastPathTest : public testing::Test {
 protected:
  UnpackIO io;
  std::unique_ptr<LzDecoder> decoder{new LzDecoder(&io)};
  std::unique_ptr<ReferenceLz> reference{new ReferenceLz};
  std::vector<uint8_t> sink;

  // Decodes one entry with both and expects the same output and state.
  void ExpectSame(const std::vector<uint8_t>& packed, int64_t limit, bool solid, const char* what) {
    static const uint8_t none = 0;
    sink.assign(static_cast<size_t>(limit), 0);
    io.SetMemoryInput(packed.empty() ? &none : packed.data(), packed.size());
    io.SetMemoryOutput(sink.data(), sink.size());
    decoder->DecodeEntry(29, solid, limit);
    std::string actual(reinterpret_cast<char*>(sink.data()), io.UnpackedWritten());
    std::string expected = reference->DecodeEntry(packed, limit, solid);
    ASSERT_FALSE(reference->unmodelled) << what;
    ASSERT_EQ(actual.size(), expected.size()) << what;
    ASSERT_TRUE(actual == expected) << what;
    LzDecoderProbe state(*decoder);
    ASSERT_EQ(state.writePos, reference->writePos) << what;
    ASSERT_EQ(state.flushedPos, reference->flushedPos) << what;
    ASSERT_EQ(state.tablesValid, reference->tablesValid) << what;
    ASSERT_EQ(state.outputDone, reference->outputDone) << what;
    for (int i = 0; i < 4; i++) ASSERT_EQ(state.repDist[i], reference->rep[i]) << what;
    ASSERT_EQ(state.lastMatchLength, reference->lastLength) << what;
    ASSERT_EQ(state.lastMatchDistance, reference->lastDistance) << what;
  }
};

// After every match of every copy kind (a pattern of period 1 to 7, pieces
// of 8 or 16 bytes, overlapping or not), a match that reaches a whole window
// back less 0 to 40 bytes reads the bytes at and after the write position:
// old bytes, never what a copy wrote past its end. The last match of the
// entry leaves its piece behind the write position, where the next solid
// entry reads; a non-solid entry starts again at 0 and reads the first
// entry's bytes ahead of it.
TEST_F(LzDecoderFastPathTest, MatchesReachingAWindowBackReadOldBytes) {
  Stream first;
  first.Header();
  for (int c = 0; c < 64; c++) first.Lit('A' + c % 58);
  std::mt19937 random(5);
  uint32_t ahead = 0;
  for (int round = 0; round < 400; round++) {
    // A near match: lengths 3 to 34 at distances 1 to 4, or length 2 at
    // distances 1 to 64.
    int k = static_cast<int>(random() % 16);
    uint32_t lengthBits = k < 8 ? 0 : 1 + (k - 8) / 4;
    uint32_t extra = lengthBits == 0 ? 0 : static_cast<uint32_t>(random() % (1u << lengthBits));
    if (random() % 3 != 0)
      first.Match(k, extra, static_cast<int>(lengthBits), 1 + random() % 4);
    else
      first.Short(static_cast<int>(random() % 5), static_cast<uint32_t>(random()));
    // A far one: a window back less `ahead` bytes.
    first.Match(static_cast<int>(random() % 8), 0, 0, WINDOW - ahead);
    ahead = (ahead + 1) % 41;
    if (round % 7 == 0) first.Lit('z');
  }
  first.Match(10, 1, 1, 3).End(0b00);
  ExpectSame(first.out.bytes, 100000, false, "first entry");

  Stream second;
  for (uint32_t back = 0; back <= 40; back++) second.Match(2, 0, 0, WINDOW - back);
  second.End(0b01);
  ExpectSame(second.out.bytes, 100000, true, "solid entry");

  Stream third;
  third.Header();
  for (uint32_t back = 0; back <= 40; back += 3) third.Lit('#').Match(5, 0, 0, WINDOW - 20 - back);
  third.End(0b00);
  ExpectSame(third.out.bytes, 100000, false, "non-solid entry");
}

// Codes of five bits for 16 literals (two fit one table entry), ten bits for
// the other literals, nine for the other symbols.
LzCodes ShortLiteralCodes() {
  std::vector<uint8_t> main(299, 9);
  for (int c = 0; c < 256; c++) main[c] = 10;
  for (int c = 'a'; c < 'a' + 16; c++) main[c] = 5;
  return LzCodes::FromLengths(main, std::vector<uint8_t>(60, 6), std::vector<uint8_t>(17, 5),
                              std::vector<uint8_t>(28, 5));
}

// A stream of more than a window of mostly paired literals, with a few
// other literals and matches between them, so that pairs meet the window's
// end, the flushes of the nearly full window and the refills of the input
// at every offset. Decoded whole, with output limits that end it at a flush,
// and cut short.
TEST_F(LzDecoderFastPathTest, PairsOfLiteralsMeetEveryCheck) {
  for (int lead = 0; lead < 3; lead++) {
    Stream s;
    s.codes = ShortLiteralCodes();
    s.Header();
    for (int i = 0; i < lead; i++) s.Lit('#');
    std::mt19937 random(17 + lead);
    uint64_t written = lead;
    while (written < WINDOW + WINDOW / 8) {
      uint32_t r = static_cast<uint32_t>(random() % 64);
      if (r == 0) {
        s.Lit(static_cast<int>(random() % 256));
        written += 1;
      } else if (r == 1) {
        s.Match(3, 0, 0, 1 + random() % 4);
        written += 6;
      } else {
        s.Lit('a' + static_cast<int>(random() % 16));
        written += 1;
      }
    }
    s.End(0b00);
    std::vector<uint8_t> packed = s.out.bytes;
    std::string what = "lead " + std::to_string(lead);
    ExpectSame(packed, static_cast<int64_t>(written), false, (what + ", whole").c_str());
    // A limit below the output ends the entry at the first flush past it.
    decoder.reset(new LzDecoder(&io));
    reference.reset(new ReferenceLz);
    ExpectSame(packed, WINDOW - 1000 - lead, false, (what + ", limited").c_str());
    // Cut short: decoding runs into the bytes past the input's end.
    for (size_t cut : {packed.size() / 2 + static_cast<size_t>(lead), packed.size() - 40, packed.size() - 3}) {
      std::vector<uint8_t> shorter(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(cut));
      decoder.reset(new LzDecoder(&io));
      reference.reset(new ReferenceLz);
      ExpectSame(shorter, static_cast<int64_t>(written), false, (what + ", cut").c_str());
    }
  }
}

}  // namespace
