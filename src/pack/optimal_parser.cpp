/*
 * Parses in chunks of up to CHUNK_POSITIONS: ParseChunk first gathers the matches of every
 * position from finder_ and far_, then runs options_.passes passes, each parsing the chunk from
 * the same start state in segments of up to SEGMENT_POSITIONS and re-deriving the prices from its
 * own tokens. ParseSegment finds the cheapest path through a segment by forward relaxation over
 * nodes_, each node holding the decoder state of its best path. Only the last pass's tokens are
 * emitted, and its prices carry on into the next chunk. Configure must come first, since it sizes
 * nodes_.
 */
#include "pack/optimal_parser.h"

#include "pack/match_common.h"

namespace {

using namespace lz;

constexpr size_t CHUNK_POSITIONS = 1 << 17;
constexpr uint32_t SEGMENT_POSITIONS = 4096;
constexpr uint32_t INFINITE_PRICE = 0xFFFFFFFFu;

}  // namespace

void OptimalParser::Configure(const Options& options) {
  options_ = options;
  finder_.Configure(options.depth, options.niceLength);
  prices_.SetDefaults();
  // The last visited node, SEGMENT_POSITIONS - 1 in, may still take a whole match, so nodes past
  // the segment are kept.
  nodes_.resize(SEGMENT_POSITIONS + MAX_MATCH_LENGTH + 2);
}

void OptimalParser::StartHistory(uint32_t pos) {
  finder_.StartHistory(pos);
  far_.Clear();
  prices_.SetDefaults();
}

void OptimalParser::Prime(const LzWindow& window, size_t treeFrom) {
  far_.Index(window, window.HistoryStart() - window.Base(), treeFrom);
  finder_.StartHistory(window.Base() + static_cast<uint32_t>(treeFrom));
}

size_t OptimalParser::Parse(const LzWindow& window, size_t from, size_t limit, LzState* state,
                            std::vector<LzToken>* tokens) {
  size_t p = from;
  while (p < limit) {
    size_t stop = limit - p > CHUNK_POSITIONS ? p + CHUNK_POSITIONS : limit;
    p = ParseChunk(window, p, stop, state, tokens);
  }
  return p;
}

size_t OptimalParser::ParseChunk(const LzWindow& window, size_t from, size_t limit, LzState* state,
                                 std::vector<LzToken>* tokens) {
  size_t count = limit - from;
  matchStart_.resize(count + 1);
  matches_.clear();
  LzMatch found[BinaryTreeFinder::MAX_MATCHES];
  // Matches are gathered once, in position order, because every pass parses the same positions;
  // position i owns matches_ from matchStart_[i] up to matchStart_[i + 1].
  for (size_t i = 0; i < count; i++) {
    matchStart_[i] = static_cast<uint32_t>(matches_.size());
    int n = finder_.Find(window, from + i, found);
    n = far_.Add(window, from + i, found, n);
    matches_.insert(matches_.end(), found, found + n);
  }
  matchStart_[count] = static_cast<uint32_t>(matches_.size());

  LzHistogram histogram;
  size_t end = from;
  LzState start = *state;
  for (int pass = 0; pass < options_.passes; pass++) {
    *state = start;
    pass_.clear();
    size_t p = from;
    while (p < limit) p = ParseSegment(window, from, p, limit, state, &pass_);
    end = p;
    histogram.Clear();
    histogram.AddTokens(pass_.data(), pass_.size());
    // With keep 0 this pass's counts replace the prices outright, for the next pass and, after the
    // last pass, for the next chunk.
    prices_.Update(histogram, 0.0);
  }
  tokens->insert(tokens->end(), pass_.begin(), pass_.end());
  return end;
}

size_t OptimalParser::ParseSegment(const LzWindow& window, size_t chunkFrom, size_t p, size_t limit,
                                   LzState* state, std::vector<LzToken>* tokens) {
  const uint8_t* data = window.Bytes();
  const size_t end = window.End();
  const uint32_t base = window.Base();
  const uint32_t nice = static_cast<uint32_t>(options_.niceLength);
  const uint32_t visit = limit - p < SEGMENT_POSITIONS ? static_cast<uint32_t>(limit - p) : SEGMENT_POSITIONS;

  Node* nodes = nodes_.data();
  nodes[0].price = 0;
  nodes[0].state = *state;
  uint32_t last = 0;  // furthest node reached
  // relax first makes every node up to the target reachable at an infinite price, then keeps the
  // cheaper step; on a tie the earlier step stays.
  auto relax = [&](uint32_t to, uint32_t price, const LzToken& token, uint32_t from) {
    while (last < to) nodes[++last].price = INFINITE_PRICE;
    if (price < nodes[to].price) {
      nodes[to].price = price;
      nodes[to].from = from;
      nodes[to].token = token;
    }
  };

  uint32_t finish = 0;  // node the segment ends at
  bool forced = false;
  // A match long enough to be taken without weighing others ends the
  // segment with it.
  auto force = [&](uint32_t from, uint8_t kind, uint32_t len, uint32_t d) {
    // The end node's step is overwritten whatever its price, so the walk back takes the forced
    // match.
    finish = from + len;
    relax(finish, 0, LzToken::Match(kind, len, d), from);
    nodes[finish].from = from;
    nodes[finish].token = LzToken::Match(kind, len, d);
    forced = true;
  };
  // Steps only go forward, so node i's best step is final when it is visited and its state can
  // follow from its predecessor's.
  for (uint32_t i = 0; i < visit && i <= last; i++) {
    Node& node = nodes[i];
    if (i > 0) {
      node.state = nodes[node.from].state;
      node.state.Apply(node.token.kind, node.token.length, node.token.value);
    }
    const LzState& s = node.state;
    const uint32_t price = node.price;
    const size_t at = p + i;
    const uint8_t* cur = data + at;
    const uint32_t avail = static_cast<uint32_t>(end - at);
    const uint32_t pos = base + static_cast<uint32_t>(at);
    // A repeat distance above reach would point before the history start, and one held in an
    // earlier slot was already tried.
    const uint32_t reach = pos - window.HistoryStart();

    relax(i + 1, price + prices_.Literal(*cur), LzToken::Literal(*cur), i);

    // Repeat distances; a long one ends the segment here.
    uint32_t repLimit = avail < MAX_REP_LENGTH ? avail : MAX_REP_LENGTH;
    for (int r = 0; r < 4 && !forced; r++) {
      uint32_t d = s.rep[r];
      if (d == 0 || d > reach) continue;
      bool seen = false;
      for (int q = 0; q < r; q++) seen |= s.rep[q] == d;
      if (seen) continue;
      uint32_t len = LzExtend(cur, cur - d, 0, repLimit);
      if (len < 2) continue;
      if (len >= nice) {
        uint8_t kind = static_cast<uint8_t>(TOKEN_REP0 + r);
        if (r == 0 && len == s.lastLength) kind = TOKEN_LAST_MATCH;
        force(i, kind, len, d);
        break;
      }
      for (uint32_t l = 2; l <= len; l++)
        relax(i + l, price + prices_.Rep(r, l), LzToken::Match(static_cast<uint8_t>(TOKEN_REP0 + r), l, d), i);
      // When rep 0 runs at least as far as the last match, the last-match symbol offers that
      // length too.
      if (r == 0 && s.lastLength != 0 && len >= s.lastLength)
        relax(i + s.lastLength, price + prices_.LastMatch(), LzToken::Match(TOKEN_LAST_MATCH, s.lastLength, d), i);
    }
    if (forced) break;

    const LzMatch* m = matches_.data() + matchStart_[at - chunkFrom];
    const LzMatch* mEnd = matches_.data() + matchStart_[at - chunkFrom + 1];
    if (m != mEnd && mEnd[-1].length >= nice) {
      // The tree reports up to the nice length; the match may go on.
      uint32_t d = mEnd[-1].distance;
      uint32_t most = static_cast<uint32_t>(MaxMatchLength(d));
      if (most > avail) most = avail;
      uint32_t len = LzExtend(cur, cur - d, mEnd[-1].length, most);
      force(i, s.KindFor(len, d), len, d);
      break;
    }
    uint32_t previous = 1;
    // Matches rise in length and each covers the lengths above the one before: with lengths 2, 5
    // and 9 at adjust 0, the first gives at most the short match, the second 3..5 and the third
    // 6..9; adjust 1 starts at 4.
    for (; m != mEnd; m++) {
      uint32_t d = m->distance;
      int adjust = LengthAdjust(d);
      uint32_t l = previous + 1;
      if (l == 2) {
        if (d <= MAX_SHORT_DIST) relax(i + 2, price + prices_.Short(d), LzToken::Match(TOKEN_SHORT, 2, d), i);
        l = 3;
      }
      uint32_t shortest = static_cast<uint32_t>(3 + adjust);
      if (l < shortest) l = shortest;
      if (l <= m->length) {
        uint32_t distancePrice = price + prices_.Distance(d);
        for (; l <= m->length; l++)
          relax(i + l, distancePrice + prices_.MatchLength(adjust, l), LzToken::Match(TOKEN_MATCH, l, d), i);
      }
      previous = m->length;
    }
  }
  // Otherwise the segment ends at the furthest node reached, at least visit since every visited
  // node offers a literal.
  if (!forced) finish = last;

  // Walk back from the end and emit the steps in order.
  path_.clear();
  // Tokens are collected end-first along from and emitted in order, with state following the
  // decoder; literals leave it unchanged.
  for (uint32_t i = finish; i != 0; i = nodes[i].from) path_.push_back(nodes[i].token);
  for (size_t k = path_.size(); k-- > 0;) {
    const LzToken& t = path_[k];
    tokens->push_back(t);
    state->Apply(t.kind, t.length, t.value);
  }
  // The segment advances by its path's length, which may run past visit.
  return p + finish;
}
