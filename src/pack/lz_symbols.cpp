/*
 * Counts symbols per block: AddTokens adds one for each token's main symbol and for whichever
 * distance, repeat length and low-bit symbols SymbolsOf gives it.
 */
#include "pack/lz_symbols.h"

#include <string.h>

void LzHistogram::Clear() { memset(counts, 0, sizeof counts); }

void LzHistogram::Add(const LzHistogram& other) {
  for (int i = 0; i < lz::TABLE_SYMBOLS; i++) counts[i] += other.counts[i];
}

void LzHistogram::AddTokens(const LzToken* tokens, size_t count) {
  for (size_t i = 0; i < count; i++) {
    // A literal's byte is its own index.
    if (tokens[i].kind == TOKEN_LITERAL) {
      counts[tokens[i].value]++;
      continue;
    }
    LzSymbols s = SymbolsOf(tokens[i]);
    counts[s.main]++;
    if (s.dist >= 0) counts[lz::DIST_OFFSET + s.dist]++;
    if (s.rep >= 0) counts[lz::REP_LEN_OFFSET + s.rep]++;
    if (s.low >= 0) counts[lz::LOW_DIST_OFFSET + s.low]++;
  }
}
