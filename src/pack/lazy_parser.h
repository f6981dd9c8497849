// The parser of the fast levels. Level 1 takes the first match a hash table
// offers (greedy, one candidate, the newest repeat distance checked first);
// levels 2 and 3 walk hash chains, weigh every candidate and the four repeat
// distances by an estimate of the bits each saves, and look one or two
// positions ahead before committing to a match (lazy matching).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "pack/hash_chain_finder.h"
#include "pack/lz_token.h"
#include "pack/lz_window.h"
#include "pack/zeroed_table.h"

class LazyParser {
 public:
  struct Options {
    int hashBits = 16;
    int depth = 1;       // chain candidates per position; 1 means no chains (greedy)
    int lazySteps = 0;   // positions looked ahead before taking a match
    int niceLength = 32; // a match this long is taken at once
  };

  void Configure(const Options& options);
  void Rebase(uint32_t delta);
  // Forgets positions not inserted yet (a new, independent stream).
  void StartHistory(uint32_t pos) { nextInsert_ = pos; }
  // Takes in the positions before `stop` (history that is not parsed), so
  // that matches may reach back into them.
  void Prime(const LzWindow& window, size_t stop);

  // Parses the positions from `from` up to `limit`; a match that starts
  // before `limit` may run on to the end of the data. Appends the tokens,
  // updates the repeat state and returns the index after the last token.
  size_t Parse(const LzWindow& window, size_t from, size_t limit, LzState* state,
               std::vector<LzToken>* tokens);

 private:
  struct Candidate {
    uint32_t length;
    uint32_t distance;
    int gain;  // estimated bits saved against literals
    uint8_t kind;
  };
  size_t ParseGreedy(const LzWindow& window, size_t from, size_t limit, LzState* state,
                     std::vector<LzToken>* tokens);
  size_t ParseLazy(const LzWindow& window, size_t from, size_t limit, LzState* state,
                   std::vector<LzToken>* tokens);
  Candidate FindBest(const LzWindow& window, size_t at, const LzState& state);
  void InsertUpTo(const LzWindow& window, size_t stop);

  Options options_;
  HashChainFinder finder_;
  ZeroedTable<uint64_t> greedyTable_;  // level 1: four bytes << 32 | position, by hash
  uint32_t nextInsert_ = 1;  // first absolute position not yet in the chains
};
