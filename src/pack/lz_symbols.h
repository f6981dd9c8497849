// How tokens become the symbols of a block's four alphabets (main, distance,
// low distance and repeat length), and the counts of those symbols that the
// block writer builds its codes from and the optimal parser its prices.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "unpack/lz_format.h"
#include "pack/lz_token.h"

// Where each alphabet's code lengths sit among the 404 of a block header.
struct LzAlphabet {
  int offset;
  int size;
};
constexpr LzAlphabet LZ_ALPHABETS[4] = {{0, lz::MAIN_SYMBOLS},
                                        {lz::DIST_OFFSET, lz::DIST_SYMBOLS},
                                        {lz::LOW_DIST_OFFSET, lz::LOW_DIST_SYMBOLS},
                                        {lz::REP_LEN_OFFSET, lz::REP_LEN_SYMBOLS}};

// The symbols one token is sent with: its main symbol and, where it has them,
// a distance slot, a repeat length slot and the low four bits of a far
// distance (-1 for none). A literal is its own main symbol.
struct LzSymbols {
  int main;
  int dist;
  int rep;
  int low;
};

inline LzSymbols SymbolsOf(const LzToken& t) {
  using namespace lz;
  LzSymbols s{0, -1, -1, -1};
  switch (t.kind) {
    case TOKEN_LITERAL:
      s.main = static_cast<int>(t.value);
      break;
    case TOKEN_FILTER:
      s.main = SYM_FILTER;
      break;
    case TOKEN_LAST_MATCH:
      s.main = SYM_LAST_MATCH;
      break;
    case TOKEN_REP0:
    case TOKEN_REP1:
    case TOKEN_REP2:
    case TOKEN_REP3:
      s.main = SYM_REP_FIRST + (t.kind - TOKEN_REP0);
      s.rep = LengthSlot(t.length - 2u);
      break;
    case TOKEN_SHORT:
      s.main = SYM_SHORT_FIRST + ShortSlot(t.value - 1);
      break;
    default: {  // TOKEN_MATCH
      s.main = SYM_MATCH_FIRST + LengthSlot(t.length - 3u - static_cast<uint32_t>(LengthAdjust(t.value)));
      uint32_t v = t.value - 1;
      s.dist = DistanceSlot(v);
      if (s.dist > LAST_PLAIN_DIST_SLOT) s.low = static_cast<int>(v & 15);
      break;
    }
  }
  return s;
}

// Symbol counts of a block, the four alphabets side by side as in the header.
struct LzHistogram {
  uint32_t counts[lz::TABLE_SYMBOLS];
  void Clear();
  void Add(const LzHistogram& other);
  // Counts the symbols of the tokens; the low four bits of far distances are
  // counted as their plain values, before any of them become the repeat
  // symbol.
  void AddTokens(const LzToken* tokens, size_t count);
};
