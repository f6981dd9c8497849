// Entries packed as PPM blocks (alone and between LZ entries of one solid
// stream), decoded by the LZ decoder in its PPM mode: every byte must come
// back, with the escape codes, filter definitions, solid continuation and
// resets that the packer produces. And the choice between the two coders.
#include "pack/ppm_stream_encoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pack/coder_choice.h"
#include "pack/filter_stage.h"
#include "pack/sample_data.h"
#include "unpack/lz_decoder.h"
#include "unpack/lz_format.h"
#include "unpack/ppm_inputs.h"

namespace {

struct Entry {
  Bytes data;
  CoderKind kind = CoderKind::Ppm;
};

// Packs the entries through the filter stage into one stream; returns each
// entry's packed bytes.
std::vector<Bytes> Pack(MixedStream& stream, const std::vector<Entry>& entries, bool solid, bool filters = true) {
  std::vector<Bytes> packed;
  Bytes current;
  stream.SetSink([&](const uint8_t* p, size_t n) { current.insert(current.end(), p, p + n); });
  FilterStage stage(&stream);
  stage.SetEnabled(filters);
  for (size_t i = 0; i < entries.size(); i++) {
    current.clear();
    stream.SetKind(entries[i].kind);
    stage.StartEntry(solid && i > 0, entries[i].data.size());
    // Odd pieces, so that the encoders gather their input across writes.
    for (size_t at = 0; at < entries[i].data.size(); at += 70001)
      stage.Write(entries[i].data.data() + at, std::min<size_t>(70001, entries[i].data.size() - at));
    stage.FinishEntry();
    EXPECT_FALSE(stream.Failed()) << "entry " << i;
    packed.push_back(current);
  }
  return packed;
}

struct Decoded {
  uint32_t filterTypes;
  bool ppm;
  int order;
};

// Decodes the entries in order with one decoder, as extraction does, and
// compares them with the originals.
std::vector<Decoded> DecodeAndCompare(const std::vector<Bytes>& packed, const std::vector<Entry>& entries,
                                      bool solid) {
  UnpackIO io;
  LzDecoder decoder(&io);
  std::vector<Decoded> result;
  for (size_t i = 0; i < entries.size(); i++) {
    const Bytes& want = entries[i].data;
    Bytes out(want.size() + 1024);
    static const uint8_t none = 0;
    io.SetMemoryInput(packed[i].empty() ? &none : packed[i].data(), packed[i].size());
    io.SetMemoryOutput(out.data(), out.size());
    decoder.ClearUsage();
    decoder.DecodeEntry(29, solid && i > 0, static_cast<int64_t>(want.size()));
    EXPECT_EQ(io.UnpackedWritten(), want.size()) << "entry " << i;
    out.resize(want.size());
    EXPECT_TRUE(out == want) << "entry " << i;
    result.push_back({decoder.FilterTypesUsed(), decoder.PpmUsed(), decoder.Ppm().Order()});
  }
  return result;
}

PpmStreamEncoder::Options Settings(int order, int megabytes, uint32_t minRun = 0, uint32_t minMatch = 0) {
  PpmStreamEncoder::Options options;
  options.order = order;
  options.megabytes = megabytes;
  options.minRun = minRun;
  options.minMatch = minMatch;
  return options;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) Append(all, p);
  return all;
}

// A block of random bytes, then filler, then the block again just within
// the farthest distance a repeat may reach.
Bytes FarRepeat() {
  Bytes block = RandomBytes(50000, 5);
  Bytes licence = LicenceText();
  Bytes filler;
  while (filler.size() < lz::MAX_DISTANCE - 2 * block.size()) Append(filler, licence);
  filler.resize(lz::MAX_DISTANCE - block.size() - 100);
  return Concat({block, filler, block});
}

TEST(PpmStreamEncoderTest, RoundTripsAtOrdersAndMemorySizesWithTheEscapeCodes) {
  struct Case {
    const char* name;
    Bytes data;
    PpmStreamEncoder::Options options;
    bool wantLiteralEscapes, wantRuns, wantMatches;
  };
  Bytes mixed = MixedInput();
  const Case cases[] = {
      {"licence", LicenceText(), Settings(2, 1), false, false, false},
      {"mixed, small model restarting", mixed, Settings(6, 1), true, false, false},
      {"mixed, runs and repeats", mixed, Settings(16, 8, 4, 32), true, true, true},
      {"mixed, deep", mixed, Settings(64, 16, 40, 100), true, true, true},
      {"every byte value", RandomBytes(200000, 9), Settings(4, 2), true, false, false},
      {"repeat at the farthest distance", FarRepeat(), Settings(3, 4, 0, 64), true, false, true},
      {"empty", Bytes(), Settings(8, 1, 4, 32), false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MixedStream stream(2, c.options);
    std::vector<Entry> entries = {{c.data, CoderKind::Ppm}};
    std::vector<Bytes> packed = Pack(stream, entries, false, false);
    std::vector<Decoded> decoded = DecodeAndCompare(packed, entries, false);
    EXPECT_TRUE(decoded[0].ppm);
    EXPECT_EQ(decoded[0].order, c.options.order);
    const PpmStreamEncoder::Counts& counts = stream.Ppm().EntryCounts();
    EXPECT_EQ(counts.literalEscapes != 0, c.wantLiteralEscapes);
    EXPECT_EQ(counts.runs != 0, c.wantRuns);
    EXPECT_EQ(counts.matches != 0, c.wantMatches);
  }
}

TEST(PpmStreamEncoderTest, SolidEntriesContinueTheModelAndOthersReset) {
  Bytes licence = LicenceText();
  Bytes first(licence.begin(), licence.begin() + 15000);
  Bytes second(licence.begin() + 15000, licence.end());
  // Mostly the escape byte of the text entries: it gets another.
  Bytes third = RandomBytes(30000, 4);
  for (size_t i = 0; i < third.size(); i += 2) third[i] = 2;

  MixedStream stream(2, Settings(6, 2));
  std::vector<Entry> entries = {{first}, {second}, {third}};
  std::vector<Bytes> packed = Pack(stream, entries, true);
  DecodeAndCompare(packed, entries, true);

  MixedStream alone(2, Settings(6, 2));
  std::vector<Entry> justSecond = {{second}};
  EXPECT_LT(packed[1].size(), Pack(alone, justSecond, false)[0].size() * 9 / 10);

  // A non-solid entry restarts everything: its bytes are those of a fresh
  // stream, whatever came before.
  std::vector<Bytes> reset = Pack(stream, {{first}, {second}}, false);
  EXPECT_TRUE(reset[1] == Pack(alone, justSecond, false)[0]);
  DecodeAndCompare(reset, {{first}, {second}}, false);
}

TEST(PpmStreamEncoderTest, LzAndPpmEntriesShareASolidStream) {
  Bytes licence = LicenceText();
  Bytes text(licence.begin(), licence.begin() + 20000);
  Bytes code = CodeLike(200000, true, 3);
  const CoderKind P = CoderKind::Ppm, L = CoderKind::Lz;
  // Entries repeat each other, so that a match reaching across a switch of
  // coders would be tempting.
  std::vector<Entry> entries = {{text, L}, {code, P},    {text, P}, {Concat({text, code}), L},
                                {code, L}, {Bytes(), P}, {text, P}, {licence, L}};
  MixedStream stream(3, Settings(8, 4, 4, 32));
  std::vector<Bytes> packed = Pack(stream, entries, true);
  std::vector<Decoded> decoded = DecodeAndCompare(packed, entries, true);
  for (size_t i = 0; i < entries.size(); i++) {
    if (entries[i].data.empty()) continue;  // nothing to say which blocks it has
    EXPECT_EQ(decoded[i].ppm, entries[i].kind == P) << "entry " << i;
  }
}

TEST(PpmStreamEncoderTest, FilterDefinedThroughTheModel) {
  // Runs and repeats around filtered blocks: they must stop where the
  // decoder meets a definition.
  Bytes code = CodeLike(300000, false, 8);
  Bytes data = Concat({Bytes(5000, 0), code, Bytes(code.begin(), code.begin() + 100000)});
  MixedStream stream(2, Settings(6, 8, 4, 32));
  std::vector<Entry> entries = {{data}};
  std::vector<Bytes> packed = Pack(stream, entries, false);
  std::vector<Decoded> decoded = DecodeAndCompare(packed, entries, false);
  EXPECT_NE(decoded[0].filterTypes & (1u << static_cast<uint32_t>(StandardFilter::X86Call)), 0u);
  EXPECT_TRUE(decoded[0].ppm);
  EXPECT_GT(stream.Ppm().EntryCounts().filters, 0u);
  EXPECT_GT(stream.Ppm().EntryCounts().runs, 0u);
}

TEST(CoderChoiceTest, TextChoosesPpmAndRandomDataLz) {
  CoderEstimate estimate(4, PpmOptionsForLevel(4), true);
  Bytes licence = LicenceText();
  EXPECT_EQ(estimate.Choose(licence.data(), licence.size(), licence.size()), CoderKind::Ppm);
  EXPECT_LT(estimate.PpmSize(), estimate.LzSize());
  Bytes random = RandomBytes(300000, 2);
  EXPECT_EQ(estimate.Choose(random.data(), random.size(), random.size()), CoderKind::Lz);
}

}  // namespace
