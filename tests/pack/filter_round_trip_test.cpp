// Entries packed through the filter stage and the LZ encoder, decoded by the
// LZ decoder with its filters: every byte must come back, in single entries,
// solid series and with filters switched off. Also definitions written by
// hand (custom programs, chained filters) carried through a real stream.
#include "pack/filter_stage.h"
#include "pack/lz_encoder.h"

#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "pack/sample_data.h"
#include "unpack/filter_code.h"
#include "unpack/lz_decoder.h"

namespace {

// Builds a BMP from BmpHeader plus pixel rows, each padded to a multiple of 4 bytes: rowBytes
// rounds width*bits up to whole 32-bit words. For 101 pixels at 24 bits that is (2424 + 31) / 32 *
// 4 = 304 bytes for 303 bytes of pixels, so each row ends in one pad byte. A negative height
// counts by its absolute value.
Bytes Bmp(int32_t width, int32_t height, uint32_t bits) {
  uint32_t rowBytes = (static_cast<uint32_t>(width) * bits + 31) / 32 * 4;
  Bytes b = BmpHeader(width, height, bits, 0);
  b.resize(54 + static_cast<size_t>(rowBytes) * static_cast<size_t>(height < 0 ? -height : height));
  // The size field at offset 2 is rewritten to the full length once the pixel rows are added.
  Put32(b, 2, static_cast<uint32_t>(b.size()));
  // Seeded with the width, so the same arguments always give the same picture.
  std::mt19937 rng(static_cast<uint32_t>(width));
  for (size_t i = 54; i < b.size(); i++) {
    size_t x = (i - 54) % rowBytes, y = (i - 54) / rowBytes;
    // Smooth waves plus noise of 0 to 5. The value runs from 100 - 60 - 40 = 0 to 100 + 60 + 40 +
    // 5 = 205, so it always fits a byte.
    b[i] = static_cast<uint8_t>(100 + 60 * sin(static_cast<double>(x) / 40.0) + 40 * cos(static_cast<double>(y) / 25.0) +
                                static_cast<double>(rng() % 6));
  }
  return b;
}

// A 44-byte PCM header (16-bit samples, 44100 Hz), then interleaved samples. Each channel has its
// own frequency and shares a 0.07 tone, so neighbouring samples stay close.
Bytes Wav(size_t frames, uint32_t channels) {
  Bytes b(44 + frames * channels * 2);
  memcpy(b.data(), "RIFF", 4);
  Put32(b, 4, static_cast<uint32_t>(b.size() - 8));
  memcpy(b.data() + 8, "WAVEfmt ", 8);
  Put32(b, 16, 16);
  Put16(b, 20, 1);
  Put16(b, 22, channels);
  Put32(b, 24, 44100);
  // The byte rate is 44100 * channels * 2, which is 176400 for stereo.
  Put32(b, 28, 44100 * channels * 2);
  Put16(b, 32, channels * 2);
  Put16(b, 34, 16);
  memcpy(b.data() + 36, "data", 4);
  Put32(b, 40, static_cast<uint32_t>(frames * channels * 2));
  std::mt19937 rng(7);
  for (size_t f = 0; f < frames; f++)
    for (uint32_t c = 0; c < channels; c++) {
      double s = 8000 * sin(static_cast<double>(f) * (0.01 + 0.003 * c)) + 3000 * sin(static_cast<double>(f) * 0.07);
      // Noise of -20 to +19 is added. 8000 + 3000 + 19 stays within int16, so the cast never
      // wraps.
      Put16(b, 44 + (f * channels + c) * 2, static_cast<uint16_t>(static_cast<int16_t>(s + static_cast<int>(rng() % 40) - 20)));
    }
  return b;
}

// Fixed 12-byte records: a counter stepping by 3, a square and a random byte. The constant stride
// gives the packer structure a delta filter can use.
Bytes Records(size_t count) {
  Bytes b(count * 12);
  std::mt19937 rng(11);
  for (size_t i = 0; i < count; i++) {
    Put32(b, 12 * i, static_cast<uint32_t>(5000 + 3 * i));
    Put32(b, 12 * i + 4, static_cast<uint32_t>(i * i));
    Put32(b, 12 * i + 8, rng() % 256);
  }
  return b;
}

Bytes Text(size_t n) {
  std::string s;
  while (s.size() < n) s += "Filters leave text alone; they are for code, tables, pictures and sound. ";
  // Repeats the sentence and cuts it to exactly n bytes.
  return Bytes(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n));
}

// Entry i's packed bytes and the filter stage's usage for it share index i.
struct Packed {
  std::vector<Bytes> entries;
  std::vector<FilterStage::Usage> usage;
};

// One encoder and one stage serve every entry, so solid entries see what came before. The sink
// appends to `current`, and `current` is cleared at each entry's start, which keeps the entries'
// bytes apart.
Packed Pack(const std::vector<Bytes>& entries, bool solid, bool filters, int level = 2) {
  LzEncoder encoder(level);
  Packed packed;
  Bytes current;
  encoder.SetSink([&](const uint8_t* p, size_t n) { current.insert(current.end(), p, p + n); });
  FilterStage stage(&encoder);
  stage.SetEnabled(filters);
  for (size_t i = 0; i < entries.size(); i++) {
    current.clear();
    // The first entry is never solid, whatever `solid` says.
    stage.StartEntry(solid && i > 0, entries[i].size());
    // Odd pieces, so that blocks are assembled across writes.
    for (size_t at = 0; at < entries[i].size(); at += 40000)
      stage.Write(entries[i].data() + at, std::min<size_t>(40000, entries[i].size() - at));
    stage.FinishEntry();
    packed.entries.push_back(current);
    // Usage is read after FinishEntry, when the entry's last block has been filtered.
    packed.usage.push_back(stage.EntryUsage());
  }
  return packed;
}

// Decodes every entry and compares; returns the decoder's filter types of
// each entry.
std::vector<uint32_t> DecodeAndCompare(const Packed& packed, const std::vector<Bytes>& entries, bool solid) {
  // One decoder handles all the entries in order, as extraction does, so a solid entry decodes
  // against the history of the one before it. The output buffer has 1024 bytes beyond the entry's
  // size and is trimmed to that size before the bytes are compared.
  UnpackIO io;
  LzDecoder decoder(&io);
  std::vector<uint32_t> types;
  for (size_t i = 0; i < entries.size(); i++) {
    Bytes out(entries[i].size() + 1024);
    static const uint8_t none = 0;
    // An empty packed entry still passes a valid pointer, to a static byte, with length 0.
    io.SetMemoryInput(packed.entries[i].empty() ? &none : packed.entries[i].data(), packed.entries[i].size());
    io.SetMemoryOutput(out.data(), out.size());
    // Usage is cleared per entry, so FilterTypesUsed reports only this entry's filters.
    decoder.ClearUsage();
    decoder.DecodeEntry(29, solid && i > 0, static_cast<int64_t>(entries[i].size()));
    EXPECT_EQ(io.UnpackedWritten(), entries[i].size()) << "entry " << i;
    out.resize(entries[i].size());
    EXPECT_TRUE(out == entries[i]) << "entry " << i;
    types.push_back(decoder.FilterTypesUsed());
  }
  return types;
}

// One bit per filter type, at the type's enum value. Bit 0 is what the decoder reports for custom
// programs.
uint32_t Bit(StandardFilter t) { return 1u << static_cast<uint32_t>(t); }

TEST(FilterRoundTrip, EachKindOfDataGetsItsFilterAndComesBack) {
  struct Case {
    const char* name;
    Bytes data;
    // 0 means no particular filter is required; the entry must only round-trip and the two sides
    // must agree.
    uint32_t wantTypes;  // one of these filters must be among those used
  };
  const Case cases[] = {
      {"x86", CodeLike(500000, true, 1), Bit(StandardFilter::X86Call) | Bit(StandardFilter::X86CallJump)},
      {"bmp24", Bmp(300, 200, 24), Bit(StandardFilter::Rgb)},
      {"bmp32", Bmp(90, 50, 32), Bit(StandardFilter::Delta)},
      {"bmp24 odd rows", Bmp(101, 40, 24), 0},
      {"wav", Wav(70000, 2), 0},
      {"records", Records(20000), Bit(StandardFilter::Delta)},
      {"text", Text(100000), 0},
      {"tiny", Bytes{1, 2, 3}, 0},
      {"empty", Bytes(), 0},
  };
  for (const Case& t : cases) {
    std::vector<Bytes> entries = {t.data};
    Packed packed = Pack(entries, false, true);
    std::vector<uint32_t> types = DecodeAndCompare(packed, entries, false);
    uint32_t packerTypes = 0;
    // Only indices 1 to 7 are gathered, so the equality below also requires the decoder to report
    // no bit 0 for these entries.
    for (int k = 1; k < 8; k++)
      if (packed.usage[0].blocks[k] != 0) packerTypes |= 1u << k;
    EXPECT_EQ(types[0], packerTypes) << t.name;  // the decoder saw what the packer used
    EXPECT_TRUE(t.wantTypes == 0 || (types[0] & t.wantTypes) != 0) << t.name;
  }
  // Sound gets one of its two filters.
  std::vector<Bytes> wav = {Wav(70000, 2)};
  Packed packed = Pack(wav, false, true);
  EXPECT_NE(DecodeAndCompare(packed, wav, false)[0] & (Bit(StandardFilter::Audio) | Bit(StandardFilter::Delta)), 0u);
}

TEST(FilterRoundTrip, SolidSeriesAndFiltersOff) {
  std::vector<Bytes> entries = {CodeLike(300000, true, 2), Text(50000), Bmp(120, 90, 24), Records(9000), Wav(30000, 1),
                                CodeLike(200000, true, 3)};
  // All four combinations; the bytes of every entry are compared in each.
  for (bool solid : {false, true})
    for (bool filters : {false, true}) {
      Packed packed = Pack(entries, solid, filters);
      std::vector<uint32_t> types = DecodeAndCompare(packed, entries, solid);
      if (!filters) {
        // With filters off, the decoder must meet no filter in any entry.
        for (uint32_t t : types) EXPECT_EQ(t, 0u);
      }
    }
}

TEST(FilterRoundTrip, FiltersMakeCodeSmaller) {
  std::vector<Bytes> entries = {CodeLike(400000, true, 5)};
  size_t with = Pack(entries, false, true).entries[0].size();
  size_t without = Pack(entries, false, false).entries[0].size();
  // On call-heavy code the x86 filter must pay for itself.
  EXPECT_LT(with, without);
}

// A complete definition as the decoder reads it: flag byte, body length, body.
Bytes Definition(uint8_t flags, const filter_code::BodyBits& body) {
  // The flag byte's low three bits carry the body length. Lengths 1 to 6 are stored as n - 1; 6
  // means the next byte holds n - 7 (n up to 262); 7 means the next two bytes hold n, high byte
  // first. A 10-byte body gives flags|6, then 3.
  const Bytes& b = body.Get();
  Bytes out;
  size_t n = b.size();
  if (n <= 6) {
    out.push_back(static_cast<uint8_t>(flags | (n - 1)));
  } else if (n - 7 <= 255) {
    out.push_back(static_cast<uint8_t>(flags | 6));
    out.push_back(static_cast<uint8_t>(n - 7));
  } else {
    out.push_back(static_cast<uint8_t>(flags | 7));
    out.push_back(static_cast<uint8_t>(n >> 8));
    out.push_back(static_cast<uint8_t>(n));
  }
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

TEST(FilterRoundTrip, HandWrittenDefinitionsInAStream) {
  using namespace filter_code;
  // Program 0 subtracts 3 from every byte; program 1 xors with 0x55.
  Code sub;
  // The instructions are numbered 0 to 5. The loop runs r0 from 0 until it reaches r4, the block
  // length; JAE to 6 leaves the program, and JMP to 1 returns to the compare.
  sub.Op(MOV).R(0).I(0);
  sub.Op(CMP).R(0).R(4);
  sub.Op(JAE).J(6);
  sub.Op(SUB, true).M(0).I(3);
  sub.Op(INC).R(0);
  sub.Op(JMP).J(1);
  Code flip;
  flip.Op(MOV).R(0).I(0);
  flip.Op(CMP).R(0).R(4);
  flip.Op(JAE).J(6);
  flip.Op(XOR, true).M(0).I(0x55);
  flip.Op(INC).R(0);
  flip.Op(JMP).J(1);
  Bytes subCode = sub.Finish(), flipCode = flip.Finish();

  // `coded` is what gets packed; the decoder's programs must turn it back into `original`.
  Bytes original = Text(5000);
  Bytes coded = original;
  // Bytes 100-199 go through program 0 only; 1000-1999 through 0 then 1.
  for (size_t i = 100; i < 200; i++) coded[i] = static_cast<uint8_t>(coded[i] + 3);
  // Bytes in 1000-1999 are decoded by program 0, then program 1: ((c ^ 0x55) + 3 - 3) ^ 0x55 = c.
  for (size_t i = 1000; i < 2000; i++) coded[i] = static_cast<uint8_t>((coded[i] ^ 0x55) + 3);

  // The encoder is driven directly, with no filter stage, so only these definitions take effect.
  LzEncoder encoder(3);
  Bytes packed;
  encoder.SetSink([&](const uint8_t* p, size_t n) { packed.insert(packed.end(), p, p + n); });
  encoder.StartEntry(false);
  encoder.Write(coded.data(), 100);
  // Emitted after exactly 100 bytes, where the first filtered range begins, followed by program
  // 0's code and its size.
  Bytes d1 = Definition(0x20, BodyBits().Number(0).Number(100).Number(static_cast<uint32_t>(subCode.size())).Bytes(subCode));
  encoder.EmitFilterDefinition(d1.data(), d1.size());
  encoder.Write(coded.data() + 100, 900);
  // Start 0 at 1000, length 1000 (a new length), program 0 again.
  Bytes d2 = Definition(0x20, BodyBits().Number(0).Number(1000));
  // Emitted after 1000 bytes in all, where the second filtered range begins.
  encoder.EmitFilterDefinition(d2.data(), d2.size());
  // Program 1, new, same block: chained after program 0.
  Bytes d3 = Definition(0x80 | 0x20, BodyBits().Number(2).Number(0).Number(1000).Number(static_cast<uint32_t>(flipCode.size())).Bytes(flipCode));
  encoder.EmitFilterDefinition(d3.data(), d3.size());
  encoder.Write(coded.data() + 1000, coded.size() - 1000);
  encoder.FinishEntry();

  Packed p;
  p.entries.push_back(packed);
  std::vector<uint32_t> types = DecodeAndCompare(p, {original}, false);
  EXPECT_EQ(types[0], 1u);  // custom programs only
}

}  // namespace
