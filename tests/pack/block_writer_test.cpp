// The block writer's streams, read back by the plain reference decoder of the
// decoder's tests: whatever blocks and codes the writer chooses, every entry
// must decode to its bytes, every code in force must be a prefix code within
// the format's 15 bits, and no more than one block may be kept back between
// calls. The exact bits are pinned only where the format fixes them.
#include "pack/block_writer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "test_files.h"
#include "unpack/lz_reference.h"

namespace {

struct Entry {
  std::vector<LzToken> tokens;
  Bytes data;  // what the tokens decode to
};

// Entries of one solid stream: literals and matches of every kind chosen at
// random, each coded the way the parsers code it (the repeat state followed),
// with matches reaching back into the entries before.
class StreamBuilder {
 public:
  explicit StreamBuilder(uint32_t seed) : rng_(seed) { state_.Reset(); }

  // `literalShare` in percent; matches reach at most `maxDistance` back.
  Entry Mixed(size_t count, int literalShare, uint32_t maxDistance) {
    Entry e;
    while (e.tokens.size() < count) {
      if (history_.size() < 2 || static_cast<int>(rng_() % 100) < literalShare) {
        Literal(&e, static_cast<uint8_t>('a' + rng_() % 16 + (rng_() % 8 == 0 ? 100 : 0)));
        continue;
      }
      uint32_t reach = history_.size() < maxDistance ? static_cast<uint32_t>(history_.size()) : maxDistance;
      uint32_t pick = rng_() % 8;
      uint32_t distance, length;
      if (pick < 2) {  // a repeat distance with a new length
        distance = state_.rep[rng_() % 4];
        length = 2 + rng_() % (rng_() % 4 == 0 ? 256 : 12);
      } else if (pick == 2) {  // the last match again
        distance = state_.lastDistance;
        length = state_.lastLength;
      } else {
        distance = 1 + (rng_() % 2 == 0 ? rng_() % 300 : rng_() % reach) % reach;
        int longest = lz::MaxMatchLength(distance);
        length = 2 + rng_() % (rng_() % 8 == 0 ? static_cast<uint32_t>(longest - 1) : 16);
      }
      if (!Match(&e, length, distance)) Literal(&e, static_cast<uint8_t>(rng_()));
    }
    return e;
  }

  // Enough history for far distances: random bytes repeated by long matches.
  Entry History(size_t bytes) {
    Entry e;
    for (uint8_t c : RandomBytes(4096, rng_())) Literal(&e, c);
    while (history_.size() < bytes) Match(&e, 258, 4096);
    return e;
  }

  // Far matches in runs of distances that end in the same four bits, runs
  // shorter and longer than the sixteen that the format sends with one
  // repeat symbol.
  Entry LowBitRuns() {
    Entry e;
    uint32_t low = 0;
    for (int run : {15, 16, 17, 1, 31, 33, 2}) {
      low = (low + 7) & 15;
      for (int i = 0; i < run; i++) Match(&e, 6, 0x1001 + low + 16 * (rng_() % 0x3000));
    }
    return e;
  }

  // Literals from `span` byte values starting at `first`.
  Entry Letters(size_t count, int first, int span) {
    Entry e;
    for (size_t i = 0; i < count; i++) Literal(&e, static_cast<uint8_t>(first + static_cast<int>(rng_() % span)));
    return e;
  }

  // Codes a match of `length` at `distance` as the parsers would; false when
  // it cannot be coded (out of reach, or too short for its distance).
  bool Match(Entry* e, uint32_t length, uint32_t distance) {
    if (distance == 0 || distance > history_.size() || length < 2) return false;
    uint8_t kind = state_.KindFor(length, distance);
    if (kind == TOKEN_LITERAL) return false;
    e->tokens.push_back(LzToken::Match(kind, length, distance));
    state_.Apply(kind, length, distance);
    for (uint32_t k = 0; k < length; k++) {
      uint8_t c = history_[history_.size() - distance];
      history_.push_back(c);
      e->data.push_back(c);
    }
    return true;
  }

  void Literal(Entry* e, uint8_t c) {
    e->tokens.push_back(LzToken::Literal(c));
    history_.push_back(c);
    e->data.push_back(c);
  }

 private:
  std::mt19937 rng_;
  LzState state_;
  Bytes history_;
};

Entry Joined(std::initializer_list<Entry> parts) {
  Entry e;
  for (const Entry& part : parts) {
    e.tokens.insert(e.tokens.end(), part.tokens.begin(), part.tokens.end());
    Append(e.data, part.data);
  }
  return e;
}

// Every alphabet's lengths are at most 15 bits and fit a prefix code.
void ExpectPrefixCodes(const uint8_t* lengths, const std::string& where) {
  for (const LzAlphabet& a : LZ_ALPHABETS) {
    uint64_t kraft = 0;  // in units of 2^-15
    for (int i = a.offset; i < a.offset + a.size; i++) {
      ASSERT_LE(lengths[i], 15) << where << ", symbol " << i;
      if (lengths[i] != 0) kraft += 1u << (15 - lengths[i]);
    }
    EXPECT_LE(kraft, 1u << 15) << where << ", alphabet at " << a.offset;
  }
}

// Writes the entries of one solid stream as the encoder does (tokens in
// growing pieces, each call given back what the last one kept), decodes
// them one after another and compares.
void ExpectStreamDecodes(const BlockWriter::Options& options, const std::vector<Entry>& entries,
                         const std::string& what) {
  BlockWriter writer;
  writer.Configure(options);
  ReferenceLz decoder;
  for (size_t n = 0; n < entries.size(); n++) {
    const std::vector<LzToken>& all = entries[n].tokens;
    std::string where = what + ", entry " + std::to_string(n);
    BitStreamWriter out;
    std::vector<LzToken> pending;
    size_t at = 0, piece = 700;
    do {
      size_t take = all.size() - at < piece ? all.size() - at : piece;
      pending.insert(pending.end(), all.begin() + static_cast<std::ptrdiff_t>(at),
                     all.begin() + static_cast<std::ptrdiff_t>(at + take));
      at += take;
      piece = piece * 3 / 2;
      size_t done = writer.Write(pending.data(), pending.size(), nullptr, at == all.size(), &out);
      pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(done));
      ASSERT_LE(pending.size(), options.maxBlockTokens) << where;
      ExpectPrefixCodes(writer.Lengths(), where);
    } while (at < all.size());
    ASSERT_TRUE(pending.empty()) << where;
    writer.EndEntry(&out);

    const Bytes& expected = entries[n].data;
    std::string decoded = decoder.DecodeEntry(out.Bytes(), static_cast<int64_t>(expected.size()), n > 0);
    ASSERT_EQ(decoded.size(), expected.size()) << where;
    EXPECT_TRUE(decoded == std::string(expected.begin(), expected.end())) << where;
  }
}

TEST(BlockWriter, StreamsDecodeWithPrefixCodesAndBoundedBlocks) {
  struct Config {
    const char* what;
    size_t splitChunk;
    bool exactSplit;
    size_t maxBlockTokens;
  } configs[] = {
      {"one block per call", 0, false, 1 << 18},
      {"blocks by estimate", 256, false, 1 << 18},
      {"blocks by exact sizes", 256, true, 1 << 18},
      {"short blocks", 0, false, 300},
      {"short blocks by estimate", 64, false, 500},
  };
  for (const Config& c : configs) {
    BlockWriter::Options options;
    options.splitChunk = c.splitChunk;
    options.exactSplit = c.exactSplit;
    options.maxBlockTokens = c.maxBlockTokens;

    // A solid stream of entries with new and with familiar statistics, a
    // one-token entry that the tables in force can code, and an empty one.
    StreamBuilder mixed(1);
    std::vector<Entry> entries;
    entries.push_back(mixed.Mixed(3000, 50, 1 << 20));
    entries.push_back(mixed.Mixed(4000, 10, 1 << 20));
    entries.push_back(mixed.Mixed(1, 100, 1));
    entries.push_back(Entry());
    entries.push_back(mixed.Mixed(2500, 95, 1 << 20));
    ExpectStreamDecodes(options, entries, std::string(c.what) + ", mixed");

    // Far distances (lengths coded one and two shorter) and runs of equal
    // low bits.
    StreamBuilder far(2);
    entries.clear();
    entries.push_back(far.History(0x48000));
    entries.push_back(far.Mixed(2000, 30, 0x47000));
    entries.push_back(far.LowBitRuns());
    entries.push_back(far.Mixed(500, 30, 0x47000));
    ExpectStreamDecodes(options, entries, std::string(c.what) + ", far");

    // Statistics that change within an entry, so that blocks end there:
    // short and long stretches of letters from different alphabets.
    StreamBuilder changing(4);
    entries.clear();
    entries.push_back(Joined({changing.Letters(300, 'a', 16), changing.Letters(2500, 128, 64),
                              changing.Letters(900, 'a', 16), changing.Letters(4000, 0, 256),
                              changing.Letters(200, 'A', 4)}));
    ExpectStreamDecodes(options, entries, std::string(c.what) + ", changing");

    // An empty entry first: its end-of-block symbol still needs tables.
    StreamBuilder empty(3);
    entries.clear();
    entries.push_back(Entry());
    entries.push_back(empty.Mixed(200, 80, 100));
    ExpectStreamDecodes(options, entries, std::string(c.what) + ", empty first");
  }
}

// The canonical code of `symbol` as bits: shorter codes first, and within
// one length in symbol order, counting upwards.
std::string CodeBits(const uint8_t* lengths, int count, int symbol) {
  uint32_t code = 0;
  for (int length = 1; length <= 15; length++, code <<= 1)
    for (int s = 0; s < count; s++) {
      if (lengths[s] != length) continue;
      if (s == symbol) {
        std::string bits;
        for (int i = length - 1; i >= 0; i--) bits += static_cast<char>('0' + ((code >> i) & 1));
        return bits;
      }
      code++;
    }
  return "?";
}

std::string BitsOf(const Bytes& bytes) {
  std::string s;
  for (uint8_t b : bytes)
    for (int i = 7; i >= 0; i--) s += static_cast<char>('0' + ((b >> i) & 1));
  return s;
}

// The format fixes what follows the header here: the literal's code, symbol
// 257 with the definition's bytes as 8-bit fields, symbol 256 and the two
// bits that end the entry and keep the tables, then zeros to the byte.
TEST(BlockWriter, FilterDefinitionBytesFollowSymbol257) {
  BlockWriter writer;
  // The definition's size (2, little-endian) precedes its bytes.
  const uint8_t filter[6] = {2, 0, 0, 0, 0x12, 0x34};
  std::vector<LzToken> tokens = {LzToken::Literal('a'), LzToken{0, 0, TOKEN_FILTER, 0}};
  BitStreamWriter out;
  writer.Write(tokens.data(), tokens.size(), filter, true, &out);
  writer.EndEntry(&out);

  const uint8_t* lengths = writer.Lengths();
  std::string tail = CodeBits(lengths, lz::MAIN_SYMBOLS, 'a') + CodeBits(lengths, lz::MAIN_SYMBOLS, 257) +
                     "00010010" "00110100" + CodeBits(lengths, lz::MAIN_SYMBOLS, 256) + "00";
  std::string bits = BitsOf(out.Bytes());
  bool found = false;
  for (size_t padding = 0; padding < 8 && bits.size() >= tail.size() + padding; padding++)
    if (bits.compare(bits.size() - padding - tail.size(), tail.size(), tail) == 0 &&
        bits.find('1', bits.size() - padding) == std::string::npos)
      found = true;
  EXPECT_TRUE(found) << bits;
}

}  // namespace
