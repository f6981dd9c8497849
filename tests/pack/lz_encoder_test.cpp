// Round trips through the real decoder, at every level, for data of every
// kind and for solid sequences of entries; plus determinism.
#include "pack/lz_encoder.h"

#include <gtest/gtest.h>

#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "pack/block_writer.h"
#include "pack/filter_bytecode.h"
#include "pack/forward_filters.h"
#include "test_files.h"
#include "unpack/lz_decoder.h"

namespace {

struct Entry {
  Bytes data;
  bool solid;
};

// Packs each entry into its own byte string.
std::vector<Bytes> PackEntries(int level, const std::vector<Entry>& entries, int threads = 1) {
  LzEncoder encoder(level, threads);
  std::vector<Bytes> packed;
  encoder.SetSink([&](const uint8_t* p, size_t n) { packed.back().insert(packed.back().end(), p, p + n); });
  for (const Entry& e : entries) {
    packed.emplace_back();
    encoder.StartEntry(e.solid);
    // Feed in uneven pieces so that Write boundaries fall anywhere.
    size_t at = 0, piece = 1;
    while (at < e.data.size()) {
      size_t n = e.data.size() - at < piece ? e.data.size() - at : piece;
      encoder.Write(e.data.data() + at, n);
      at += n;
      piece = piece * 3 + 7;
    }
    encoder.FinishEntry();
  }
  return packed;
}

// Decodes the entries in order with one decoder, as extraction does.
std::vector<Bytes> UnpackEntries(const std::vector<Entry>& entries, const std::vector<Bytes>& packed) {
  UnpackIO io;
  LzDecoder decoder(&io);
  std::vector<Bytes> out;
  for (size_t i = 0; i < entries.size(); i++) {
    io.SetMemoryInput(packed[i].data(), packed[i].size());
    Bytes sink(entries[i].data.size() + 1);
    io.SetMemoryOutput(sink.data(), sink.size());
    decoder.DecodeEntry(29, entries[i].solid, static_cast<int64_t>(entries[i].data.size()));
    sink.resize(static_cast<size_t>(io.UnpackedWritten()));
    out.push_back(sink);
  }
  return out;
}

void ExpectRoundTrip(int level, const std::vector<Entry>& entries, const char* what) {
  std::vector<Bytes> packed = PackEntries(level, entries);
  std::vector<Bytes> out = UnpackEntries(entries, packed);
  for (size_t i = 0; i < entries.size(); i++) {
    ASSERT_EQ(out[i].size(), entries[i].data.size()) << what << " level " << level << " entry " << i;
    ASSERT_TRUE(out[i] == entries[i].data) << what << " level " << level << " entry " << i;
  }
}

Bytes Text(size_t size, uint32_t seed) {
  static const char* words[] = {"the ", "quick ", "brown ", "fox ", "jumps ", "over ", "lazy ", "dog ",
                                "and ", "packs ", "entries ", "into ", "archives, ", "again.\n"};
  std::mt19937 r(seed);
  Bytes b;
  while (b.size() < size) {
    const char* w = words[r() % 14];
    b.insert(b.end(), w, w + strlen(w));
  }
  b.resize(size);
  return b;
}

// Records of fixed width with small variations: binary structure that gives
// repeat distances, far matches and short matches.
Bytes Records(size_t size, uint32_t seed) {
  std::mt19937 r(seed);
  Bytes b;
  uint32_t counter = 0;
  while (b.size() < size) {
    counter += 1 + r() % 3;
    uint8_t rec[24] = {0x4D, 0x5A, 0x90, 0, 3, 0, 0, 0};
    for (int i = 0; i < 4; i++) rec[8 + i] = static_cast<uint8_t>(counter >> (8 * i));
    rec[12 + r() % 12] = static_cast<uint8_t>(r());
    b.insert(b.end(), rec, rec + 24);
  }
  b.resize(size);
  return b;
}

Bytes Runs(size_t size) {
  Bytes b;
  for (size_t i = 0; b.size() < size; i++) b.insert(b.end(), 1 + (i * 37) % 700, static_cast<uint8_t>(i % 3));
  b.resize(size);
  return b;
}

TEST(LzEncoder, RoundTripsOfVariedDataAtEveryLevel) {
  struct Case {
    const char* what;
    Bytes data;
  } cases[] = {
      {"empty", Bytes()},
      {"one byte", Bytes{0x41}},
      {"two bytes", Bytes{0, 0}},
      {"text", Text(300000, 1)},
      {"noise", RandomBytes(100000, 2)},
      {"records", Records(200000, 3)},
      {"runs", Runs(200000)},
      {"zeros", Bytes(70000, 0)},
  };
  for (int level = 1; level <= 5; level++)
    for (const Case& c : cases) ExpectRoundTrip(level, {{c.data, false}}, c.what);
}

// Pieces of 64 KB, each either new or a copy of one from 1 to 80 pieces
// back: some copies lie within the 4 MB window, some beyond it.
Bytes FarRepeats(size_t pieces) {
  const size_t piece = 1 << 16;
  std::mt19937 r(11);
  Bytes b;
  for (size_t i = 0; i < pieces; i++) {
    size_t back = 1 + r() % 80;
    if (i >= back && r() % 3 != 0) {
      size_t from = (i - back) * piece;
      for (size_t k = 0; k < piece; k++) b.push_back(b[from + k]);
      b[b.size() - 1 - r() % piece] ^= 1;  // not quite equal
    } else {
      Bytes fresh = i % 2 ? Text(piece, i) : Records(piece, i);
      b.insert(b.end(), fresh.begin(), fresh.end());
    }
  }
  return b;
}

TEST(LzEncoder, MoreThanTheWindowWithEveryParser) {
  // 6.5 MB: the decoder's window wraps and the encoder's buffer slides.
  // Levels 1, 3 and 4 run the greedy, the lazy and the optimal parser.
  Bytes data = FarRepeats(100);
  for (int level : {1, 3, 4}) ExpectRoundTrip(level, {{data, false}}, "far repeats");
}

TEST(LzEncoder, SolidSequencesAtEveryLevel) {
  Bytes text = Text(60000, 21);
  Bytes similar = text;
  similar[100] ^= 0x20;
  std::vector<Entry> entries = {
      {text, false},
      {similar, true},         // matches reach back into the entry before
      {Bytes{'a'}, true},      // tiny: the tables in force may do
      {Bytes(), true},         // empty
      {RandomBytes(5000, 4), true},  // new statistics: new tables
      {Bytes{0x7F}, true},
      {Records(40000, 5), false},  // a fresh start within the sequence
      {Records(40000, 6), true},
      {Bytes(), false},
      {text, true},
  };
  for (int level = 1; level <= 5; level++) ExpectRoundTrip(level, entries, "solid");
}

TEST(LzEncoder, SameInputGivesTheSameBytes) {
  Bytes data = Text(200000, 31);
  Bytes more = Records(100000, 32);
  data.insert(data.end(), more.begin(), more.end());
  for (int level = 1; level <= 5; level++) {
    // Two encoders, and one encoder used twice: a non-solid entry starts
    // from exactly the state of a new encoder.
    std::vector<Bytes> first = PackEntries(level, {{data, false}, {data, false}});
    std::vector<Bytes> second = PackEntries(level, {{data, false}});
    EXPECT_TRUE(first[0] == second[0]) << "level " << level;
    EXPECT_TRUE(first[1] == second[0]) << "level " << level;
  }
}

TEST(LzEncoder, EntryAfterAnotherSlidesTheBufferAsAlone) {
  // The encoder's buffer slides by whole steps: an entry that follows one of
  // an odd size must still be coded as by a new encoder (threads that pack
  // files side by side rely on it).
  Bytes data = FarRepeats(130);
  for (int level : {1, 4}) {
    std::vector<Bytes> after = PackEntries(level, {{Text(12345, 3), false}, {data, false}});
    EXPECT_TRUE(after[1] == PackEntries(level, {{data, false}})[0]) << "level " << level;
  }
}

TEST(LzEncoder, LevelsTradeSizeForSpeed) {
  Bytes data = Text(300000, 41);
  Bytes more = Records(300000, 42);
  data.insert(data.end(), more.begin(), more.end());
  size_t previous = SIZE_MAX;
  for (int level = 1; level <= 5; level++) {
    size_t size = PackEntries(level, {{data, false}})[0].size();
    EXPECT_LT(size, previous) << "level " << level;
    previous = size;
  }
}

TEST(LzEncoder, PiecesGiveTheSameBytesOnEveryThreadCount) {
  // Pieces of 1 MB at the fast levels and 4 MB at the strong ones: a large
  // entry whose repeats reach across piece boundaries, solid entries that
  // end inside a piece, and a fresh start within the sequence.
  std::vector<Entry> entries = {
      {Text(300000, 71), false},
      {FarRepeats(80), true},  // 5.2 MB
      {Records(50000, 72), true},
      {Bytes(), true},
      {Text(2000, 73), false},
      {Records(700000, 74), true},
  };
  for (int level : {1, 3, 4}) {
    std::vector<Bytes> one = PackEntries(level, entries, 1);
    EXPECT_TRUE(PackEntries(level, entries, 3) == one) << "level " << level;
    std::vector<Bytes> out = UnpackEntries(entries, one);
    for (size_t i = 0; i < entries.size(); i++)
      EXPECT_TRUE(out[i] == entries[i].data) << "level " << level << " entry " << i;
  }
}

TEST(LzEncoder, FilterDefinitionTakesEffectWhereItWasEmitted) {
  // Text, then a block of 16-bit samples sent through the delta filter, then
  // text again: the decoder must undo the filter on exactly that block. The
  // text before is longer than a piece of the fast levels, so that the
  // definition lands inside a later piece, with one thread and with two.
  Bytes before = Text(1200000, 51), after = Text(2000, 52);
  Bytes samples(4000);
  for (size_t i = 0; i < samples.size(); i++) samples[i] = static_cast<uint8_t>(i * i / 7 + (i & 1) * 40);
  Bytes filtered(samples.size());
  ForwardDelta(samples.data(), static_cast<uint32_t>(samples.size()), 2, filtered.data());
  FilterDefinitionWriter definitions;
  const uint32_t registers[7] = {2, 0, 0, 0, 0, 0, 0};
  Bytes definition = definitions.Define(StandardFilterBytecode(StandardFilter::Delta), 0,
                                        static_cast<uint32_t>(samples.size()), registers, 1);
  ASSERT_FALSE(definition.empty());

  Bytes expected = before;
  expected.insert(expected.end(), samples.begin(), samples.end());
  expected.insert(expected.end(), after.begin(), after.end());
  for (int level = 1; level <= 5; level++) {
    Bytes packed[2];
    for (int threads = 1; threads <= 2; threads++) {
      LzEncoder encoder(level, threads);
      Bytes& into = packed[threads - 1];
      encoder.SetSink([&](const uint8_t* p, size_t n) { into.insert(into.end(), p, p + n); });
      encoder.StartEntry(false);
      encoder.Write(before.data(), before.size());
      encoder.EmitFilterDefinition(definition.data(), definition.size());
      encoder.Write(filtered.data(), filtered.size());
      encoder.Write(after.data(), after.size());
      encoder.FinishEntry();
    }
    EXPECT_TRUE(packed[0] == packed[1]) << "level " << level;
    std::vector<Bytes> out = UnpackEntries({{expected, false}}, {packed[0]});
    EXPECT_TRUE(out[0] == expected) << "level " << level;
  }
}

// The block writer on hand-picked tokens at the edges of the format: the
// length adjustments at distances 0x2000 and 0x40000, the shortest and longest
// lengths of every match kind, and the low-distance repeat symbol.
TEST(LzEncoder, EdgeTokensDecodeAsIntended) {
  Bytes data = RandomBytes(0x50000, 61);  // history for the far distances
  std::vector<LzToken> tokens;
  for (uint8_t c : data) tokens.push_back(LzToken::Literal(c));
  LzState state;
  state.Reset();
  auto match = [&](uint8_t kind, uint32_t length, uint32_t distance) {
    if (kind >= TOKEN_REP0 && kind <= TOKEN_REP3) distance = state.rep[kind - TOKEN_REP0];
    if (kind == TOKEN_LAST_MATCH) distance = state.lastDistance, length = state.lastLength;
    tokens.push_back(LzToken::Match(kind, length, distance));
    state.Apply(kind, length, distance);
    for (uint32_t k = 0; k < length; k++) data.push_back(data[data.size() - distance]);
  };
  match(TOKEN_MATCH, 3, 0x1FFF);   // the longest distance of a 3-byte match
  match(TOKEN_MATCH, 258, 0x1FFF);
  match(TOKEN_MATCH, 4, 0x2000);   // from here one shorter in the code
  match(TOKEN_MATCH, 259, 0x3FFFF);
  match(TOKEN_MATCH, 5, 0x40000);  // and two shorter from here
  match(TOKEN_MATCH, 260, 0x4FFFF);
  match(TOKEN_SHORT, 2, 1);
  match(TOKEN_SHORT, 2, 256);
  match(TOKEN_REP3, 2, 0);   // 0x40000
  match(TOKEN_REP2, 257, 0);
  match(TOKEN_LAST_MATCH, 0, 0);
  match(TOKEN_REP1, 100, 0);
  // Twenty far distances ending in the same four bits: sixteen go with one
  // repeat symbol, the rest one by one.
  for (int i = 0; i < 20; i++) match(TOKEN_MATCH, 6, 0x1000 + 16 * static_cast<uint32_t>(i * 37 % 50));
  for (int i = 0; i < 300; i++) tokens.push_back(LzToken::Literal(static_cast<uint8_t>(i))), data.push_back(static_cast<uint8_t>(i));

  BlockWriter writer;
  BitStreamWriter out;
  writer.Write(tokens.data(), tokens.size(), nullptr, true, &out);
  writer.EndEntry(&out);
  Bytes packed = out.Bytes();
  std::vector<Bytes> decoded = UnpackEntries({{data, false}}, {packed});
  ASSERT_EQ(decoded[0].size(), data.size());
  EXPECT_TRUE(decoded[0] == data);
}

// The block writer fed as the encoder feeds it: tokens in uneven pieces, each
// call given back the tokens the last one kept, so that the block kept back
// grows across calls (its whole chunks are not counted again).
TEST(LzEncoder, BlockWriterFedInPiecesDecodes) {
  // Statistics that change at places no chunk boundary knows of: text-like
  // literals, then noise, then matches of one distance, and so on.
  Bytes data;
  std::vector<LzToken> all;
  std::mt19937 r(71);
  for (int part = 0; part < 12; part++) {
    size_t n = 3000 + r() % 9000;
    for (size_t i = 0; i < n; i++) {
      if (part % 3 == 2 && data.size() >= 64 && i % 2 == 0) {
        all.push_back(LzToken::Match(TOKEN_MATCH, 5, 64));
        for (int k = 0; k < 5; k++) data.push_back(data[data.size() - 64]);
        continue;
      }
      uint8_t c = part % 3 == 0 ? static_cast<uint8_t>('a' + r() % 20) : static_cast<uint8_t>(r());
      all.push_back(LzToken::Literal(c));
      data.push_back(c);
    }
  }
  BlockWriter::Options options;
  options.splitChunk = 1024;
  options.maxBlockTokens = 20000;
  for (size_t firstPiece : {500, 1024, 5000}) {
    BlockWriter writer;
    writer.Configure(options);
    BitStreamWriter out;
    std::vector<LzToken> pending;
    size_t at = 0, piece = firstPiece;
    while (at < all.size()) {
      size_t n = all.size() - at < piece ? all.size() - at : piece;
      pending.insert(pending.end(), all.begin() + static_cast<std::ptrdiff_t>(at),
                     all.begin() + static_cast<std::ptrdiff_t>(at + n));
      at += n;
      piece = piece * 5 / 4 + 333;
      size_t done = writer.Write(pending.data(), pending.size(), nullptr, at == all.size(), &out);
      pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(done));
    }
    EXPECT_TRUE(pending.empty());
    writer.EndEntry(&out);
    std::vector<Bytes> decoded = UnpackEntries({{data, false}}, {out.Bytes()});
    EXPECT_TRUE(decoded[0] == data) << "first piece " << firstPiece;
  }
}

TEST(LzEncoder, BlockWriterResetForgetsTheBlockKeptBack) {
  // The first stream's tokens are kept back unwritten (and counted); the
  // second stream, after Reset, has none of their symbols. Its blocks must
  // be counted afresh, or its codes would lack its own symbols.
  BlockWriter::Options options;
  options.splitChunk = 1024;
  BlockWriter writer;
  writer.Configure(options);
  std::vector<LzToken> first, second;
  Bytes data;
  for (int i = 0; i < 5000; i++) first.push_back(LzToken::Literal(static_cast<uint8_t>('a' + i % 26)));
  for (int i = 0; i < 5000; i++) {
    uint8_t c = static_cast<uint8_t>(128 + i * 7 % 128);
    second.push_back(LzToken::Literal(c));
    data.push_back(c);
  }
  BitStreamWriter discarded, out;
  ASSERT_EQ(writer.Write(first.data(), first.size(), nullptr, false, &discarded), 0u);
  writer.Reset();
  ASSERT_EQ(writer.Write(second.data(), second.size(), nullptr, false, &out), 0u);
  EXPECT_EQ(writer.Write(second.data(), second.size(), nullptr, true, &out), second.size());
  writer.EndEntry(&out);
  std::vector<Bytes> decoded = UnpackEntries({{data, false}}, {out.Bytes()});
  EXPECT_TRUE(decoded[0] == data);
}

// Code lengths whose runs of zeros and of equal lengths have every reach the
// run symbols care about: 3 (the shortest), 10 and 11 (the short symbols'
// end and the long ones' start), 138 (the longest) and beyond it; sent
// against zeros in the first entry and against the previous lengths in the
// solid entries after it.
TEST(LzEncoder, CodeLengthRunsOfEveryReachDecode) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> ranges;  // literal ranges [first, last], equally frequent
  } cases[] = {
      {"200 equal lengths, then zeros", {{0, 199}}},
      {"zero runs of 3, 10, 11, 12", {{0, 9}, {13, 40}, {51, 60}, {72, 90}, {103, 130}}},
      {"zero runs of 138, 139, 140", {{0, 1}, {140, 141}, {100, 101}}},
      {"equal runs of 3, 11, 12, 139", {{0, 2}, {5, 15}, {20, 31}, {40, 178}}},
      {"everything", {{0, 255}}},
  };
  BlockWriter writer;
  std::vector<Entry> entries;
  std::vector<Bytes> packed;
  for (const Case& c : cases) {
    std::vector<LzToken> tokens;
    Bytes data;
    for (int copy = 0; copy < 4; copy++)
      for (const auto& range : c.ranges)
        for (int v = range.first; v <= range.second; v++) {
          tokens.push_back(LzToken::Literal(static_cast<uint8_t>(v)));
          data.push_back(static_cast<uint8_t>(v));
        }
    BitStreamWriter out;
    writer.Write(tokens.data(), tokens.size(), nullptr, true, &out);
    writer.EndEntry(&out);
    entries.push_back({data, !entries.empty()});
    packed.push_back(out.Bytes());
  }
  std::vector<Bytes> decoded = UnpackEntries(entries, packed);
  for (size_t i = 0; i < entries.size(); i++) EXPECT_TRUE(decoded[i] == entries[i].data) << cases[i].what;
}

}  // namespace
