#include "pack/lazy_parser.h"

#include "pack/match_common.h"

namespace {

using namespace lz;

inline int BitLength(uint32_t v) { return 32 - __builtin_clz(v); }

// Bits a match saves against coding its bytes as literals: a rough price of
// six bits per literal, less a rough price of the match symbol and its
// distance.
inline int Gain(uint8_t kind, uint32_t length, uint32_t distance) {
  int bits = static_cast<int>(length) * 6;
  switch (kind) {
    case TOKEN_LAST_MATCH:
      return bits - 4;
    case TOKEN_REP0:
      return bits - 7;
    case TOKEN_REP1:
    case TOKEN_REP2:
    case TOKEN_REP3:
      return bits - 9;
    case TOKEN_SHORT:
      return bits - 12;
    case TOKEN_MATCH:
      return bits - 8 - BitLength(distance);
    default:
      return -1;
  }
}

// Tokens are appended zeroed by the vector and then stored field by field: a
// token built whole and then copied is read back as one 8-byte word from
// smaller stores, and that stalls the store forwarding on every token.
static_assert(TOKEN_LITERAL == 0, "a zeroed token is a literal");
inline void AppendLiterals(const uint8_t* bytes, size_t n, std::vector<LzToken>* tokens) {
  if (n == 1) {  // the common case, without the call that growing by n takes
    tokens->emplace_back().value = bytes[0];
    return;
  }
  size_t at = tokens->size();
  tokens->resize(at + n);
  LzToken* t = tokens->data() + at;
  for (size_t k = 0; k < n; k++) t[k].value = bytes[k];
}

inline void EmitMatch(uint8_t kind, uint32_t length, uint32_t distance, LzState* state,
                      std::vector<LzToken>* tokens) {
  LzToken& t = tokens->emplace_back();
  t.value = distance;
  t.length = static_cast<uint16_t>(length);
  t.kind = kind;
  state->Apply(kind, length, distance);
}

}  // namespace

void LazyParser::Configure(const Options& options) {
  options_ = options;
  if (options.depth > 1) {
    finder_.Configure(options.hashBits, true);
    greedyTable_.Clear();
  } else {
    finder_.Configure(1, false);
    greedyTable_.Assign(static_cast<size_t>(1) << options.hashBits);
  }
}

void LazyParser::Rebase(uint32_t delta) {
  finder_.Rebase(delta);
  for (uint64_t& e : greedyTable_) {
    uint32_t pos = static_cast<uint32_t>(e);
    e = (e & 0xFFFFFFFF00000000ull) | (pos > delta ? pos - delta : 0);
  }
  nextInsert_ = nextInsert_ > delta ? nextInsert_ - delta : 1;
}

void LazyParser::Prime(const LzWindow& window, size_t stop) {
  if (options_.depth > 1) {
    InsertUpTo(window, stop);
    return;
  }
  // Every position with four bytes after it.
  if (window.End() < 4) return;
  if (stop > window.End() - 3) stop = window.End() - 3;
  const uint8_t* data = window.Bytes();
  const int hashShift = LzHashShift(options_.hashBits);
  size_t first = window.HistoryStart() - window.Base();
  for (size_t p = first; p < stop; p++) {
    uint32_t value = Load32(data + p);
    greedyTable_[LzHash(value, hashShift)] = static_cast<uint64_t>(value) << 32 | (window.Base() + static_cast<uint32_t>(p));
  }
}

size_t LazyParser::Parse(const LzWindow& window, size_t from, size_t limit, LzState* state,
                         std::vector<LzToken>* tokens) {
  if (options_.depth <= 1) return ParseGreedy(window, from, limit, state, tokens);
  return ParseLazy(window, from, limit, state, tokens);
}

size_t LazyParser::ParseGreedy(const LzWindow& window, size_t from, size_t limit, LzState* state,
                               std::vector<LzToken>* tokens) {
  const uint8_t* data = window.Bytes();
  const size_t end = window.End();
  const uint32_t base = window.Base();
  const uint32_t historyStart = window.HistoryStart();
  const int hashShift = LzHashShift(options_.hashBits);
  uint64_t* table = greedyTable_.Data();
  // Each entry holds a position and the four bytes found there, so that a
  // candidate is checked without touching the window (a cache miss, in 4 MB).
  auto insert = [&](uint32_t value, uint32_t pos) {
    uint64_t* slot = &table[LzHash(value, hashShift)];
    uint64_t previous = *slot;
    *slot = static_cast<uint64_t>(value) << 32 | pos;
    return previous;
  };
  // The window's padding makes four bytes readable at its end.
  auto prefetchSlot = [&](const uint8_t* at) { __builtin_prefetch(&table[LzHash4(at, hashShift)]); };
  size_t p = from;
  size_t misses = 0;  // literals since the last match: incompressible data is probed less often
  while (p < limit) {
    const uint8_t* cur = data + p;
    uint32_t avail = static_cast<uint32_t>(end - p);
    uint32_t pos = base + static_cast<uint32_t>(p);
    if (avail < 4) {
      AppendLiterals(cur, 1, tokens);
      p++;
      continue;
    }
    uint32_t value = Load32(cur);
    // The next position's slot is fetched while this one is worked on: with
    // few matches, the table's cache misses are most of the time.
    prefetchSlot(cur + 1);
    uint32_t rep = state->rep[0];
    if (rep != 0 && pos - historyStart >= rep && Load32(cur - rep) == value) {
      uint32_t len = LzExtend(cur, cur - rep, 4, avail < MAX_REP_LENGTH ? avail : MAX_REP_LENGTH);
      prefetchSlot(cur + len);
      insert(value, pos);
      EmitMatch(state->KindFor(len, rep), len, rep, state, tokens);
      p += len;
      misses = 0;
      continue;
    }
    uint64_t entry = insert(value, pos);
    uint32_t cand = static_cast<uint32_t>(entry);
    if (static_cast<uint32_t>(entry >> 32) == value && cand >= window.LowestReach(pos) && cand < pos) {
      uint32_t distance = pos - cand;
      uint32_t most = static_cast<uint32_t>(MaxMatchLength(distance));
      uint32_t len = LzExtend(cur, cur - distance, 4, avail < most ? avail : most);
      prefetchSlot(cur + len);
      uint8_t kind = state->KindFor(len, distance);
      if (kind != TOKEN_LITERAL) {
        EmitMatch(kind, len, distance, state, tokens);
        // One more entry near the end of the match keeps the table fresh.
        if (len > 8 && p + len + 2 <= end) insert(Load32(cur + len - 2), pos + len - 2);
        p += len;
        misses = 0;
        continue;
      }
    }
    size_t step = 1 + (misses >> 6);
    misses++;
    if (p + step > limit) step = limit - p;
    AppendLiterals(cur, step, tokens);
    p += step;
  }
  return p;
}

void LazyParser::InsertUpTo(const LzWindow& window, size_t stop) {
  const uint8_t* data = window.Bytes();
  uint32_t base = window.Base();
  if (nextInsert_ < window.HistoryStart()) nextInsert_ = window.HistoryStart();
  uint32_t stopPos = base + static_cast<uint32_t>(stop);
  uint32_t endPos = base + static_cast<uint32_t>(window.End());
  while (nextInsert_ < stopPos && nextInsert_ + 4 <= endPos) {
    finder_.Insert(data + (nextInsert_ - base), nextInsert_);
    nextInsert_++;
  }
  // Positions too close to the end to hash are passed over.
  if (nextInsert_ < stopPos) nextInsert_ = stopPos;
}

LazyParser::Candidate LazyParser::FindBest(const LzWindow& window, size_t at, const LzState& state) {
  const uint8_t* data = window.Bytes();
  const uint8_t* cur = data + at;
  const uint32_t base = window.Base();
  const uint32_t pos = base + static_cast<uint32_t>(at);
  const uint32_t avail = static_cast<uint32_t>(window.End() - at);
  Candidate best{0, 0, 0, TOKEN_LITERAL};
  if (avail < 2) return best;
  const uint32_t lowest = window.LowestReach(pos);

  // Repeat distances, and the last match again.
  uint32_t repLimit = avail < MAX_REP_LENGTH ? avail : MAX_REP_LENGTH;
  for (int i = 0; i < 4; i++) {
    uint32_t d = state.rep[i];
    if (d == 0 || pos - lowest < d) continue;
    uint32_t len = LzExtend(cur, cur - d, 0, repLimit);
    if (len < 2) continue;
    if (i == 0 && state.lastLength != 0 && len >= state.lastLength) {
      int g = Gain(TOKEN_LAST_MATCH, state.lastLength, d);
      if (g > best.gain) best = Candidate{state.lastLength, d, g, TOKEN_LAST_MATCH};
    }
    uint8_t kind = state.KindFor(len, d);
    int g = Gain(kind, len, d);
    if (g > best.gain) best = Candidate{len, d, g, kind};
  }

  // Hash chain candidates; the position itself is inserted on the way.
  if (avail < 4) return best;
  InsertUpTo(window, at);
  uint32_t cand = finder_.Insert(cur, pos);
  nextInsert_ = pos + 1;
  uint32_t longest = 3;  // only longer chain matches are worth a look
  if (best.length > longest) longest = best.length;  // a repeat match that long costs less
  uint32_t previous = pos;
  int depth = options_.depth;
  // Once a good match is in hand, a quarter of the remaining walk will do.
  const uint32_t good = static_cast<uint32_t>(options_.niceLength) / 4;
  for (; depth > 0 && cand >= lowest && cand < previous; depth--) {
    uint32_t d = pos - cand;
    const uint8_t* pb = cur - d;
    uint32_t most = static_cast<uint32_t>(MaxMatchLength(d));
    if (most > avail) most = avail;
    if (longest < most && pb[longest] == cur[longest]) {
      uint32_t len = LzExtend(cur, pb, 0, most);
      if (len > longest) {
        uint8_t kind = state.KindFor(len, d);
        int g = Gain(kind, len, d);
        if (kind != TOKEN_LITERAL && g > best.gain) {
          best = Candidate{len, d, g, kind};
          longest = len;
          if (len >= static_cast<uint32_t>(options_.niceLength) || len == most) break;
          if (len >= good && depth > 4) depth /= 4;
        }
      }
    }
    previous = cand;
    cand = finder_.Next(cand);
  }
  return best;
}

size_t LazyParser::ParseLazy(const LzWindow& window, size_t from, size_t limit, LzState* state,
                             std::vector<LzToken>* tokens) {
  const uint8_t* data = window.Bytes();
  size_t p = from;
  size_t misses = 0;  // literals since the last match
  Candidate current = FindBest(window, p, *state);
  while (p < limit) {
    if (current.gain <= 0) {
      AppendLiterals(data + p, 1, tokens);
      p++;
      // Data that does not match is searched ever more sparsely: each
      // search costs cache misses in a window this large.
      if (++misses > 256) {
        for (size_t skip = (misses - 256) >> 5; skip > 0 && p < limit; skip--) {
          AppendLiterals(data + p, 1, tokens);
          p++;
          misses++;
        }
        uint32_t pos = window.Base() + static_cast<uint32_t>(p);
        if (nextInsert_ < pos) nextInsert_ = pos;
      }
      if (p < limit) current = FindBest(window, p, *state);
      continue;
    }
    misses = 0;
    // Look ahead: a clearly better match one byte later wins over this one.
    bool deferred = false;
    if (current.length < static_cast<uint32_t>(options_.niceLength) / 2) {
      for (int step = 1; step <= options_.lazySteps && p + 1 < window.End(); step++) {
        Candidate next = FindBest(window, p + 1, *state);
        if (next.gain > current.gain + 2) {
          AppendLiterals(data + p, 1, tokens);
          p++;
          current = next;
          deferred = true;
        } else {
          break;
        }
      }
    }
    (void)deferred;
    EmitMatch(current.kind, current.length, current.distance, state, tokens);
    size_t next = p + current.length;
    InsertUpTo(window, next);
    p = next;
    if (p < limit) current = FindBest(window, p, *state);
  }
  return p;
}
