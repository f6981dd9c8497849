#include "pack/block_writer.h"

#include <math.h>
#include <string.h>

#include "pack/huffman_code.h"
#include "support/byte_order.h"

namespace {

using namespace lz;

constexpr int LOW_NONE = 0xFF;

// Length-limited code lengths for each alphabet, and their codes.
void BuildLengths(const uint32_t* counts, uint8_t* lengths) {
  for (const LzAlphabet& a : LZ_ALPHABETS)
    HuffmanCode::BuildLengths(counts + a.offset, a.size, MAX_CODE_LENGTH, lengths + a.offset);
}

void AssignCodes(const uint8_t* lengths, uint16_t* codes) {
  for (const LzAlphabet& a : LZ_ALPHABETS) HuffmanCode::AssignCodes(lengths + a.offset, a.size, codes + a.offset);
}

// Chooses the low-distance symbols of one block: the repeat symbol where this
// and the next fifteen far distances all end in the last value sent, the
// value itself otherwise. Returns the last value in force afterwards.
uint32_t DecideLows(const std::vector<uint8_t>& lows, uint32_t last, std::vector<uint8_t>* codes) {
  size_t n = lows.size();
  codes->resize(n);
  uint8_t* c = codes->data();
  // First c[j] holds how many values from j on equal lows[j], capped at the
  // repeat count; the forward pass then replaces it with the symbol.
  for (size_t j = n; j-- > 0;) {
    int run = (j + 1 < n && lows[j + 1] == lows[j]) ? c[j + 1] : 0;
    c[j] = static_cast<uint8_t>(run < LOW_DIST_REPEAT_COUNT ? run + 1 : LOW_DIST_REPEAT_COUNT);
  }
  for (size_t j = 0; j < n;) {
    // The run length first: it rarely reaches the count, so this branch is
    // well predicted where comparing the values would not be.
    if (c[j] >= LOW_DIST_REPEAT_COUNT && lows[j] == last) {
      c[j] = LOW_DIST_REPEAT;
      for (int k = 1; k < LOW_DIST_REPEAT_COUNT; k++) c[j + k] = LOW_NONE;
      j += LOW_DIST_REPEAT_COUNT;
    } else {
      c[j] = lows[j];
      last = lows[j];
      j++;
    }
  }
  return last;
}

// How a set of 404 lengths is sent: code-length symbols (deltas against the
// base lengths, runs of the previous length, runs of zeros) with their extra
// values, and the code for them.
struct LengthPlan {
  std::vector<uint8_t> symbols;
  std::vector<uint8_t> extras;
  uint8_t codeLengths[LENGTH_CODE_SYMBOLS];
  uint64_t bits;  // everything after the two flag bits
};

constexpr int RUN_EXTRA_BITS[4] = {3, 7, 3, 7};  // symbols 16..19

uint64_t CodeLengthHeaderBits(const uint8_t* cl, BitStreamWriter* out) {
  uint64_t bits = 0;
  for (int i = 0; i < LENGTH_CODE_SYMBOLS;) {
    if (cl[i] == 0) {
      int run = 1;
      while (i + run < LENGTH_CODE_SYMBOLS && cl[i + run] == 0 && run < 17) run++;
      if (run >= 3) {
        if (out) {
          out->WriteBits(15, 4);
          out->WriteBits(static_cast<uint32_t>(run - 2), 4);
        }
        bits += 8;
        i += run;
        continue;
      }
    }
    if (cl[i] == 15) {
      if (out) {
        out->WriteBits(15, 4);
        out->WriteBits(0, 4);
      }
      bits += 8;
    } else {
      if (out) out->WriteBits(cl[i], 4);
      bits += 4;
    }
    i++;
  }
  return bits;
}

void PlanLengths(const uint8_t* target, const uint8_t* base, LengthPlan* plan) {
  constexpr int N = TABLE_SYMBOLS;
  // Equal-value runs, for the run symbols.
  int sameRun[N + 1];
  sameRun[N] = 0;
  for (int i = N - 1; i >= 0; i--)
    sameRun[i] = (i + 1 < N && target[i + 1] == target[i]) ? sameRun[i + 1] + 1 : 1;

  uint32_t price[LENGTH_CODE_SYMBOLS];
  for (int s = 0; s < LENGTH_CODE_SYMBOLS; s++) price[s] = 5;
  plan->bits = UINT64_MAX;
  uint32_t cost[N + 1];
  int step[N];  // chosen count of lengths at i (1 = delta symbol)
  int kind[N];  // chosen symbol at i
  for (int round = 0; round < 4; round++) {
    cost[N] = 0;
    // A run symbol for k lengths at i costs its price plus cost[i + k]. Both
    // kinds of runs (zeros, and copies of the previous length) span the same
    // k, so the cheapest k of each of the two ranges (3..10 and 11..most,
    // the short and the long run symbols) serves both; the smallest k wins
    // a tie, as it would in a walk upwards. Within one run of equal lengths
    // the long range ends at the run's end, so its minimum grows one entry
    // at a time as i goes down.
    uint32_t longCost = 0;
    int longAt = 0;  // position i + k of the cheapest long run
    for (int i = N - 1; i >= 0; i--) {
      int delta = (target[i] - base[i]) & 15;
      uint32_t best = price[delta] + cost[i + 1];
      int bestStep = 1, bestKind = delta;
      int most = sameRun[i] < 138 ? sameRun[i] : 138;
      if (sameRun[i] > 138) {  // a run longer than any symbol: its long range slides
        longAt = i + 11;
        for (int j = i + 12; j <= i + 138; j++)
          if (cost[j] < cost[longAt]) longAt = j;
        longCost = cost[longAt];
      } else if (sameRun[i] == 11 || (sameRun[i] > 11 && cost[i + 11] <= longCost)) {
        longAt = i + 11;
        longCost = cost[longAt];
      }
      bool zeros = target[i] == 0;
      bool copies = i > 0 && target[i] == target[i - 1];
      if ((zeros || copies) && most >= 3) {
        int shortAt = i + 3;
        for (int j = i + 4; j <= i + (most < 10 ? most : 10); j++)
          if (cost[j] < cost[shortAt]) shortAt = j;
        auto consider = [&](int kind, int at) {
          uint32_t c = price[kind] + RUN_EXTRA_BITS[kind - 16] + cost[at];
          if (c < best) best = c, bestStep = at - i, bestKind = kind;
        };
        if (zeros) {
          consider(18, shortAt);
          if (most >= 11) consider(19, longAt);
        }
        if (copies) {
          consider(16, shortAt);
          if (most >= 11) consider(17, longAt);
        }
      }
      cost[i] = best;
      step[i] = bestStep;
      kind[i] = bestKind;
    }
    // Count the symbols of this path and build their code.
    uint32_t freq[LENGTH_CODE_SYMBOLS] = {};
    std::vector<uint8_t> symbols, extras;
    for (int i = 0; i < N; i += step[i]) {
      freq[kind[i]]++;
      symbols.push_back(static_cast<uint8_t>(kind[i]));
      int k = step[i];
      extras.push_back(static_cast<uint8_t>(kind[i] < 16 ? 0 : kind[i] == 16 || kind[i] == 18 ? k - 3 : k - 11));
    }
    uint8_t cl[LENGTH_CODE_SYMBOLS];
    HuffmanCode::BuildLengths(freq, LENGTH_CODE_SYMBOLS, MAX_CODE_LENGTH, cl);
    uint64_t bits = CodeLengthHeaderBits(cl, nullptr) + HuffmanCode::CodedBits(freq, cl, LENGTH_CODE_SYMBOLS);
    for (int s = 16; s < 20; s++) bits += static_cast<uint64_t>(freq[s]) * RUN_EXTRA_BITS[s - 16];
    if (bits < plan->bits) {
      plan->bits = bits;
      plan->symbols.swap(symbols);
      plan->extras.swap(extras);
      memcpy(plan->codeLengths, cl, sizeof cl);
    }
    for (int s = 0; s < LENGTH_CODE_SYMBOLS; s++) price[s] = cl[s] != 0 ? cl[s] : 12;
  }
}

// Cost estimate of coding counts with a code made for them: the entropy plus
// a rough header share for every symbol in use.
double EstimateBits(const LzHistogram& h) {
  double bits = 0;
  for (const LzAlphabet& a : LZ_ALPHABETS) {
    uint64_t total = 0;
    int used = 0;
    double sum = 0;
    for (int i = a.offset; i < a.offset + a.size; i++) {
      uint32_t c = h.counts[i];
      if (c == 0) continue;
      total += c;
      used++;
      sum += c * log2(static_cast<double>(c));
    }
    if (total == 0) continue;
    bits += total * log2(static_cast<double>(total)) - sum;
    bits += used * 4.0 + 8;
  }
  return bits;
}

// Bits of coding counts with codes built for them, header included (its
// lengths sent against zeros, as a fair middle of what deltas cost).
double CodedSize(const LzHistogram& h) {
  static const uint8_t zeros[TABLE_SYMBOLS] = {};
  uint8_t lengths[TABLE_SYMBOLS];
  BuildLengths(h.counts, lengths);
  LengthPlan plan;
  PlanLengths(lengths, zeros, &plan);
  return static_cast<double>(HuffmanCode::CodedBits(h.counts, lengths, TABLE_SYMBOLS) + plan.bits + 2);
}

}  // namespace

BlockWriter::BlockWriter() { Reset(); }

void BlockWriter::Reset() {
  tablesInForce_ = false;
  memset(lengths_, 0, sizeof lengths_);
  memset(codes_, 0, sizeof codes_);
  lastLowDist_ = 0;
  kept_.end = 0;
}

void BlockWriter::SplitBlocks(const LzToken* tokens, size_t count, std::vector<Block>* blocks, Tail* tail) {
  blocks->clear();
  tail->end = 0;
  size_t chunk = options_.splitChunk;
  if (chunk == 0 || count <= chunk) {
    for (size_t b = 0; b < count; b += options_.maxBlockTokens) {
      Block block;
      block.begin = b;
      block.end = b + options_.maxBlockTokens < count ? b + options_.maxBlockTokens : count;
      block.counted = false;
      blocks->push_back(block);
    }
    return;
  }
  // Grow a block chunk by chunk while one code for both costs less than two.
  // A block kept back from the last call starts at a chunk boundary of that
  // call, so its whole chunks are merged here exactly as they were there.
  auto cost = options_.exactSplit ? CodedSize : EstimateBits;
  LzHistogram current, next, merged;
  double currentBits;
  size_t first;
  if (kept_.end != 0 && kept_.end <= count) {
    current = kept_.counts;
    currentBits = kept_.bits;
    first = kept_.end;
  } else {
    current.Clear();
    current.AddTokens(tokens, chunk);
    currentBits = cost(current);
    first = chunk;
  }
  *tail = Tail{0, first, current, currentBits};
  size_t begin = 0;
  for (size_t at = first; at < count; at += chunk) {
    size_t stop = at + chunk < count ? at + chunk : count;
    next.Clear();
    next.AddTokens(tokens + at, stop - at);
    double nextBits = cost(next);
    merged = current;
    merged.Add(next);
    double mergedBits = cost(merged);
    if (mergedBits <= currentBits + nextBits && stop - begin <= options_.maxBlockTokens) {
      current = merged;
      currentBits = mergedBits;
    } else {
      blocks->push_back(Block{begin, at, true, current});
      begin = at;
      current = next;
      currentBits = nextBits;
    }
    if (stop - at == chunk) *tail = Tail{begin, stop, current, currentBits};
  }
  blocks->push_back(Block{begin, count, true, current});
  if (tail->begin != begin) tail->end = 0;
}

size_t BlockWriter::Write(const LzToken* tokens, size_t count, const uint8_t* filterBytes, bool final,
                          BitStreamWriter* out) {
  if (count == 0) return 0;
  std::vector<Block> blocks;
  Tail tail;
  SplitBlocks(tokens, count, &blocks, &tail);
  size_t keep = blocks.size();
  kept_.end = 0;
  if (!final && options_.splitChunk != 0) {
    if (keep > 1) {
      keep--;
    } else if (count < options_.maxBlockTokens) {
      kept_ = tail;
      return 0;
    }
    if (tail.end != 0 && keep < blocks.size()) {
      kept_ = tail;
      kept_.end -= tail.begin;
      kept_.begin = 0;
    }
  }
  for (size_t b = 0; b < keep; b++)
    WriteBlock(tokens + blocks[b].begin, blocks[b].end - blocks[b].begin,
               blocks[b].counted ? &blocks[b].counts : nullptr, filterBytes, out);
  return blocks[keep - 1].end;
}

void BlockWriter::WriteBlock(const LzToken* tokens, size_t count, const LzHistogram* counted,
                             const uint8_t* filterBytes, BitStreamWriter* out) {
  LzHistogram h;
  if (counted != nullptr) {
    h = *counted;
  } else {
    h.Clear();
    h.AddTokens(tokens, count);
  }
  // The low values of far distances are gathered apart: which of them are
  // sent as the repeat symbol depends on their order.
  memset(h.counts + LOW_DIST_OFFSET, 0, LOW_DIST_SYMBOLS * sizeof h.counts[0]);
  lows_.clear();
  for (size_t i = 0; i < count; i++) {
    if (tokens[i].kind != TOKEN_MATCH) continue;
    uint32_t v = tokens[i].value - 1;
    if (v >= DIST_SLOTS.base[LAST_PLAIN_DIST_SLOT + 1]) lows_.push_back(static_cast<uint8_t>(v & 15));
  }
  h.counts[SYM_END_OF_BLOCK]++;  // every block ends with it

  // With new tables the low values start from 0 again.
  LzHistogram fresh = h;
  uint32_t freshLast = DecideLows(lows_, 0, &lowCodes_);
  for (uint8_t code : lowCodes_)
    if (code != LOW_NONE) fresh.counts[LOW_DIST_OFFSET + code]++;
  uint8_t lengths[TABLE_SYMBOLS];
  BuildLengths(fresh.counts, lengths);

  if (tablesInForce_) {
    // The tables in force may do: no header at all, if they have a code for
    // every symbol and cost less than a header and the end-of-block code.
    // The low-distance symbols are chosen only when everything else has a code.
    bool codable = true;
    for (int i = 0; i < TABLE_SYMBOLS && codable; i++)
      if (h.counts[i] != 0 && lengths_[i] == 0) codable = false;
    LzHistogram old = h;
    uint32_t oldLast = 0;
    if (codable) {
      oldLast = DecideLows(lows_, lastLowDist_, &oldLowCodes_);
      for (uint8_t code : oldLowCodes_)
        if (code != LOW_NONE) old.counts[LOW_DIST_OFFSET + code]++;
      for (int i = LOW_DIST_OFFSET; i < LOW_DIST_OFFSET + LOW_DIST_SYMBOLS && codable; i++)
        if (old.counts[i] != 0 && lengths_[i] == 0) codable = false;
    }
    if (codable) {
      uint64_t oldBits = HuffmanCode::CodedBits(old.counts, lengths_, TABLE_SYMBOLS);
      uint64_t newBits = HuffmanCode::CodedBits(fresh.counts, lengths, TABLE_SYMBOLS);
      LengthPlan plan;
      PlanLengths(lengths, lengths_, &plan);
      newBits += plan.bits + 2 + lengths_[SYM_END_OF_BLOCK] + 1 + 4;
      if (oldBits <= newBits) {
        lastLowDist_ = oldLast;
        WriteSymbols(tokens, count, oldLowCodes_.data(), filterBytes, out);
        return;
      }
    }
    // End the block in force: a new one follows in this entry.
    out->WriteBits(codes_[SYM_END_OF_BLOCK], lengths_[SYM_END_OF_BLOCK]);
    out->WriteBits(1, 1);
  }
  WriteHeader(lengths, out);
  lastLowDist_ = freshLast;
  WriteSymbols(tokens, count, lowCodes_.data(), filterBytes, out);
}

void BlockWriter::WriteHeader(const uint8_t* lengths, BitStreamWriter* out) {
  static const uint8_t zeros[TABLE_SYMBOLS] = {};
  LengthPlan relative, absolute;
  PlanLengths(lengths, lengths_, &relative);
  PlanLengths(lengths, zeros, &absolute);
  bool keep = relative.bits < absolute.bits;
  const LengthPlan& plan = keep ? relative : absolute;

  out->AlignToByte();
  out->WriteBits(0, 1);  // an LZ block
  out->WriteBits(keep ? 1 : 0, 1);
  CodeLengthHeaderBits(plan.codeLengths, out);
  uint16_t clCodes[LENGTH_CODE_SYMBOLS];
  HuffmanCode::AssignCodes(plan.codeLengths, LENGTH_CODE_SYMBOLS, clCodes);
  for (size_t i = 0; i < plan.symbols.size(); i++) {
    int s = plan.symbols[i];
    out->WriteBits(clCodes[s], plan.codeLengths[s]);
    if (s >= 16) out->WriteBits(plan.extras[i], RUN_EXTRA_BITS[s - 16]);
  }

  memcpy(lengths_, lengths, sizeof lengths_);
  AssignCodes(lengths_, codes_);
  tablesInForce_ = true;
}

void BlockWriter::WriteSymbols(const LzToken* tokens, size_t count, const uint8_t* lowCodes,
                               const uint8_t* filterBytes, BitStreamWriter* out) {
  // Tokens go out in pieces whose room is made at once. A filter definition
  // aside, a token has at most three codes (main, distance, low distance),
  // length bits and distance bits.
  constexpr size_t TOKEN_BYTES = 9;
  static_assert(3 * MAX_CODE_LENGTH + LENGTH_BITS[27] + DIST_SLOTS.bits[DIST_SYMBOLS - 1] <= 8 * TOKEN_BYTES,
                "room for the longest token");
  constexpr size_t PIECE = 4096;
  size_t far = 0;
  size_t i = 0;
  while (i < count) {
    if (tokens[i].kind == TOKEN_FILTER) {
      out->WriteBits(codes_[SYM_FILTER], lengths_[SYM_FILTER]);
      // The definition's size precedes its bytes (little-endian, 32 bits).
      const uint8_t* f = filterBytes + tokens[i].value;
      uint32_t n = Load32(f);
      for (uint32_t k = 0; k < n; k++) out->WriteBits(f[4 + k], 8);
      i++;
      continue;
    }
    size_t stop = count - i < PIECE ? count : i + PIECE;
    BitStreamWriter::Run bits(out, (stop - i) * TOKEN_BYTES);
    for (; i < stop; i++) {
      const LzToken& t = tokens[i];
      if (t.kind == TOKEN_LITERAL) {
        bits.WriteBits(codes_[t.value], lengths_[t.value]);
        continue;
      }
      if (t.kind == TOKEN_FILTER) break;
      LzSymbols c = SymbolsOf(t);
      bits.WriteBits(codes_[c.main], lengths_[c.main]);
      switch (t.kind) {
        case TOKEN_LAST_MATCH:
          break;
        case TOKEN_REP0:
        case TOKEN_REP1:
        case TOKEN_REP2:
        case TOKEN_REP3:
          bits.WriteBits(codes_[REP_LEN_OFFSET + c.rep], lengths_[REP_LEN_OFFSET + c.rep]);
          bits.WriteBits(t.length - 2u - LENGTH_BASE[c.rep], LENGTH_BITS[c.rep]);
          break;
        case TOKEN_SHORT: {
          int k = c.main - SYM_SHORT_FIRST;
          bits.WriteBits(t.value - 1u - SHORT_DIST_BASE[k], SHORT_DIST_BITS[k]);
          break;
        }
        default: {
          int slot = c.main - SYM_MATCH_FIRST;
          uint32_t coded = t.length - 3u - static_cast<uint32_t>(LengthAdjust(t.value));
          bits.WriteBits(coded - LENGTH_BASE[slot], LENGTH_BITS[slot]);
          bits.WriteBits(codes_[DIST_OFFSET + c.dist], lengths_[DIST_OFFSET + c.dist]);
          uint32_t extra = t.value - 1 - DIST_SLOTS.base[c.dist];
          int n = DIST_SLOTS.bits[c.dist];
          if (c.dist <= LAST_PLAIN_DIST_SLOT) {
            bits.WriteBits(extra, n);
          } else {
            bits.WriteBits(extra >> 4, n - 4);
            uint8_t low = lowCodes[far++];
            if (low != LOW_NONE) bits.WriteBits(codes_[LOW_DIST_OFFSET + low], lengths_[LOW_DIST_OFFSET + low]);
          }
          break;
        }
      }
    }
  }
}

void BlockWriter::EndEntry(BitStreamWriter* out) {
  if (!tablesInForce_) {
    // An empty entry still needs tables for its end-of-block symbol.
    uint8_t lengths[TABLE_SYMBOLS] = {};
    lengths[SYM_END_OF_BLOCK] = 1;
    WriteHeader(lengths, out);
    lastLowDist_ = 0;
  }
  out->WriteBits(codes_[SYM_END_OF_BLOCK], lengths_[SYM_END_OF_BLOCK]);
  out->WriteBits(0, 2);  // the entry ends; the next one may go on with these tables
  out->AlignToByte();
}

void BlockWriter::EndBlock(BitStreamWriter* out) {
  if (tablesInForce_) {
    out->WriteBits(codes_[SYM_END_OF_BLOCK], lengths_[SYM_END_OF_BLOCK]);
    out->WriteBits(1, 1);  // a new block header follows
    tablesInForce_ = false;
  }
  out->AlignToByte();
}
