#include "pack/piece_parser.h"

namespace {

int ClampLevel(int level) { return level < 1 ? 1 : level > 5 ? 5 : level; }

// The nearest history the binary tree of the strong levels is primed with;
// FarMatchFinder covers the rest. Filling the tree costs about 70% of
// parsing as much data, so this adds a sixth to the work of a 4 MB piece;
// with the whole window in the tree instead, the work would almost double
// for 0.2% to 0.3% smaller output.
constexpr size_t TREE_PRIME = 1 << 20;

}  // namespace

size_t PieceParser::PieceSize(int level) {
  return ClampLevel(level) >= 4 ? 4 << 20 : 1 << 20;
}

// The window holds the history and a whole piece, so that nothing slides
// while a piece is parsed.
PieceParser::PieceParser(int level) : window_(PieceSize(level)) {
  level = ClampLevel(level);
  optimal_ = level >= 4;
  if (optimal_) {
    OptimalParser::Options options;
    options.depth = level == 4 ? 24 : 96;
    options.niceLength = level == 4 ? 48 : 128;
    options.passes = level == 4 ? 1 : 2;
    optimalParser_.Configure(options);
  } else {
    LazyParser::Options options;
    options.hashBits = 17;
    switch (level) {
      case 1:
        options.depth = 1;
        break;
      case 2:
        options.depth = 4;
        options.lazySteps = 1;
        options.niceLength = 32;
        break;
      default:
        options.depth = 8;
        options.lazySteps = 2;
        options.niceLength = 64;
        break;
    }
    lazy_.Configure(options);
  }
}

void PieceParser::Start(const uint8_t* history, size_t size) {
  window_.StartHistory();
  if (window_.NeedsRebase()) {
    uint32_t delta = window_.Rebase();
    if (optimal_)
      optimalParser_.Rebase(delta);
    else
      lazy_.Rebase(delta);
  }
  uint32_t start = window_.HistoryStart();
  if (optimal_)
    optimalParser_.StartHistory(start);
  else
    lazy_.StartHistory(start);
  size_t keep = 0;
  window_.Append(history, size, &keep);
  if (optimal_) {
    optimalParser_.Prime(window_, size > TREE_PRIME ? size - TREE_PRIME : 0);
  } else {
    lazy_.Prime(window_, window_.End());
  }
  state_.Reset();
}

void PieceParser::Parse(const uint8_t* data, size_t size, std::vector<LzToken>* tokens) {
  size_t from = window_.End();
  size_t keep = from;
  window_.Append(data, size, &keep);
  if (optimal_)
    optimalParser_.Parse(window_, from, window_.End(), &state_, tokens);
  else
    lazy_.Parse(window_, from, window_.End(), &state_, tokens);
}
