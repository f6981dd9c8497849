// The parser of the strong levels: for a stretch of positions it finds the
// cheapest sequence of literals and matches by dynamic programming over the
// estimated prices of LzPrices, taking into account what each path leaves in
// the repeat state (the four distances and the last match).
//
// Matches of a chunk of positions are collected once from the binary tree and
// kept, so that the strongest level can parse the chunk twice: once with the
// prices of the data before it, and again with prices learned from the first
// parse of the chunk itself.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "pack/binary_tree_finder.h"
#include "pack/far_match_finder.h"
#include "pack/lz_prices.h"
#include "pack/lz_token.h"
#include "pack/lz_window.h"

class OptimalParser {
 public:
  struct Options {
    int depth = 32;       // tree nodes visited per position
    int niceLength = 64;  // a match this long is taken without weighing others
    int passes = 1;       // parses per chunk, each with prices from the one before
  };

  // Data the parser needs beyond the positions it parses.
  static constexpr size_t LOOKAHEAD = 4096 + lz::MAX_MATCH_LENGTH + 16;

  void Configure(const Options& options);
  void Rebase(uint32_t delta) { finder_.Rebase(delta); }
  // A new, independent stream.
  void StartHistory(uint32_t pos);
  // After StartHistory and a history that is not parsed: matches may reach
  // into the history from buffer index `treeFrom` on through the tree, and
  // into the part before it through the far matches.
  void Prime(const LzWindow& window, size_t treeFrom);

  // As LazyParser::Parse.
  size_t Parse(const LzWindow& window, size_t from, size_t limit, LzState* state,
               std::vector<LzToken>* tokens);

 private:
  struct Node {
    uint32_t price;
    uint32_t from;  // node this one is reached from
    LzToken token;  // the step from there
    LzState state;  // repeat state after the step (filled when the node is visited)
  };

  size_t ParseChunk(const LzWindow& window, size_t from, size_t limit, LzState* state,
                    std::vector<LzToken>* tokens);
  size_t ParseSegment(const LzWindow& window, size_t chunkFrom, size_t p, size_t limit,
                      LzState* state, std::vector<LzToken>* tokens);

  Options options_;
  BinaryTreeFinder finder_;
  FarMatchFinder far_;
  LzPrices prices_;
  std::vector<uint32_t> matchStart_;  // per position of the chunk: first index in matches_
  std::vector<LzMatch> matches_;
  std::vector<Node> nodes_;
  std::vector<LzToken> path_;
  std::vector<LzToken> pass_;
};
