#include "pack/lz_encoder.h"

namespace {

// Unparsed input gathered before the parser runs.
constexpr size_t PARSE_BATCH = 256 * 1024;

}  // namespace

LzEncoder::LzEncoder(int level) {
  level_ = level < MIN_LEVEL ? MIN_LEVEL : level > MAX_LEVEL ? MAX_LEVEL : level;
  optimal_ = level_ >= 4;
  BlockWriter::Options writerOptions;
  if (optimal_) {
    OptimalParser::Options options;
    options.depth = level_ == 4 ? 24 : 96;
    options.niceLength = level_ == 4 ? 48 : 128;
    options.passes = level_ == 4 ? 1 : 2;
    optimalParser_.Configure(options);
    lookahead_ = OptimalParser::LOOKAHEAD;
    writerOptions.splitChunk = 4096;
    writerOptions.exactSplit = true;
    flushTokens_ = 1 << 18;
  } else {
    LazyParser::Options options;
    options.hashBits = 17;
    switch (level_) {
      case 1:
        options.depth = 1;
        writerOptions.splitChunk = 16384;
        break;
      case 2:
        options.depth = 4;
        options.lazySteps = 1;
        options.niceLength = 32;
        writerOptions.splitChunk = 16384;
        break;
      default:
        options.depth = 8;
        options.lazySteps = 2;
        options.niceLength = 64;
        writerOptions.splitChunk = 8192;
        break;
    }
    lazy_.Configure(options);
    lookahead_ = lz::MAX_MATCH_LENGTH + 8;
    flushTokens_ = level_ == 1 ? 1 << 17 : 1 << 18;
  }
  writer_.Configure(writerOptions);
  state_.Reset();
}

void LzEncoder::StartEntry(bool solid) {
  if (solid) return;
  StartAfterOtherBlocks();
  state_.Reset();
  writer_.Reset();
}

void LzEncoder::StartAfterOtherBlocks() {
  window_.StartHistory();
  parsed_ = 0;
  uint32_t start = window_.HistoryStart();
  if (optimal_)
    optimalParser_.StartHistory(start);
  else
    lazy_.StartHistory(start);
}

void LzEncoder::EndBlock() {
  Parse(true);
  FlushTokens(true);
  writer_.EndBlock(&bits_);
  Deliver();
}

void LzEncoder::Write(const uint8_t* data, size_t size) {
  while (size > 0) {
    size_t taken = window_.Append(data, size, &parsed_);
    if (window_.NeedsRebase()) {
      uint32_t delta = window_.Rebase();
      if (optimal_)
        optimalParser_.Rebase(delta);
      else
        lazy_.Rebase(delta);
    }
    data += taken;
    size -= taken;
    if (taken == 0 || window_.End() - parsed_ >= PARSE_BATCH + lookahead_) Parse(false);
  }
}

void LzEncoder::EmitFilterDefinition(const uint8_t* bytes, size_t size) {
  // The definition applies from the current output position, so everything
  // written so far is coded first.
  Parse(true);
  LzToken token;
  token.kind = TOKEN_FILTER;
  token.value = static_cast<uint32_t>(filterBytes_.size());
  token.length = 0;
  token.unused = 0;
  uint32_t n = static_cast<uint32_t>(size);
  for (int i = 0; i < 4; i++) filterBytes_.push_back(static_cast<uint8_t>(n >> (8 * i)));
  filterBytes_.insert(filterBytes_.end(), bytes, bytes + size);
  tokens_.push_back(token);
}

void LzEncoder::FinishEntry() {
  Parse(true);
  FlushTokens(true);
  writer_.EndEntry(&bits_);
  Deliver();
}

void LzEncoder::Parse(bool final) {
  size_t end = window_.End();
  size_t limit = final ? end : (end > lookahead_ ? end - lookahead_ : 0);
  if (limit > parsed_) {
    if (optimal_)
      parsed_ = optimalParser_.Parse(window_, parsed_, limit, &state_, &tokens_);
    else
      parsed_ = lazy_.Parse(window_, parsed_, limit, &state_, &tokens_);
  }
  if (tokens_.size() >= flushTokens_) FlushTokens(false);
}

void LzEncoder::FlushTokens(bool final) {
  size_t done = writer_.Write(tokens_.data(), tokens_.size(), filterBytes_.data(), final, &bits_);
  tokens_.erase(tokens_.begin(), tokens_.begin() + static_cast<std::ptrdiff_t>(done));
  if (tokens_.empty()) filterBytes_.clear();
  Deliver();
}

void LzEncoder::Deliver() {
  out_.clear();
  bits_.TakeBytes(&out_);
  if (!out_.empty() && sink_) sink_(out_.data(), out_.size());
}
