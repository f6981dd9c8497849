#include "pack/ppm_stream_encoder.h"

#include <string.h>

#include "support/byte_order.h"
#include "unpack/lz_format.h"

namespace {

constexpr int ESCAPE_LITERAL = PpmEncoder::ESCAPE_LITERAL;
constexpr int ESCAPE_FILTER = PpmEncoder::ESCAPE_FILTER;
constexpr int ESCAPE_MATCH = PpmEncoder::ESCAPE_MATCH;
constexpr int ESCAPE_RUN = PpmEncoder::ESCAPE_RUN;

constexpr uint32_t MIN_RUN = 4;  // a run is its length byte plus 4
constexpr uint32_t MAX_RUN = 255 + MIN_RUN;
constexpr uint32_t MIN_MATCH = 32;  // a repeat is its length byte plus 32
constexpr uint32_t MAX_MATCH = 255 + MIN_MATCH;
// A repeat's distance is its three bytes plus 2; it stays as far back as
// LZ matches do, clear of the window bytes the copy overwrites.
constexpr uint32_t MIN_DISTANCE = 2;
constexpr uint32_t MAX_DISTANCE = lz::MAX_DISTANCE;
// Bytes held beyond the one being coded, so that every run and repeat can
// be found at its full length, and the hash of the last one read.
constexpr size_t HASH_BYTES = 8;
constexpr size_t LOOKAHEAD = MAX_MATCH + HASH_BYTES;
// The escape byte is chosen from the entry's first bytes.
constexpr size_t ESCAPE_SAMPLE = 1 << 16;
// Repeat finder: one head per hash of 8 bytes, chained through the window.
constexpr int HASH_BITS = 16;
constexpr uint32_t CHAIN_MASK = lz::WINDOW_MASK;
constexpr int CHAIN_DEPTH = 16;
// Coded output goes to the sink in pieces of about this size.
constexpr size_t DELIVER_AT = 1 << 16;
// Bytes out of the repeats' reach are dropped once this many gathered.
constexpr size_t DROP_AT = 4 << 20;

uint32_t HashAt(const uint8_t* p) {
  return static_cast<uint32_t>((Load64(p) * 0x9E3779B97F4A7C15ull) >> (64 - HASH_BITS));
}

}  // namespace

bool PpmStreamEncoder::Codable(const Options& options) {
  return PpmEncoder::OrderCodable(options.order) && options.megabytes >= 1 && options.megabytes <= 256 &&
         (options.minRun == 0 || options.minRun >= MIN_RUN) &&
         (options.minMatch == 0 || options.minMatch >= MIN_MATCH);
}

PpmStreamEncoder::PpmStreamEncoder(const Options& options) : options_(options) {
  if (options_.minRun > MAX_RUN) options_.minRun = MAX_RUN;
  if (options_.minMatch > MAX_MATCH) options_.minMatch = MAX_MATCH;
  if (options_.minMatch != 0) {
    head_.Assign(size_t{1} << HASH_BITS);
    chain_.Assign(size_t{CHAIN_MASK} + 1);
  }
}

void PpmStreamEncoder::StartEntry(bool solid) {
  counts_ = Counts();
  blockStarted_ = false;
  failed_ = false;
  solidEntry_ = solid;
  if (!solid) {
    // The decoder's escape byte is 2 again, and nothing before this entry
    // may be reached.
    encoder_.ResetEscape();
    ForgetHistory();
  }
}

void PpmStreamEncoder::StartAfterOtherBlocks() {
  StartEntry(true);
  ForgetHistory();
}

void PpmStreamEncoder::ForgetHistory() {
  base_ += window_.size();
  window_.clear();
  history_ = coded_ = 0;
}

void PpmStreamEncoder::Write(const uint8_t* data, size_t size) {
  window_.insert(window_.end(), data, data + size);
  if (!blockStarted_ && window_.size() - coded_ < ESCAPE_SAMPLE) return;
  if (window_.size() - coded_ > LOOKAHEAD) Code(window_.size() - LOOKAHEAD);
  if (out_.size() >= DELIVER_AT) Deliver();
  DropOldHistory();
}

void PpmStreamEncoder::EmitFilterDefinition(const uint8_t* bytes, size_t size) {
  definitions_.push_back(Definition{base_ + window_.size(), std::vector<uint8_t>(bytes, bytes + size)});
}

void PpmStreamEncoder::FinishEntry() {
  Code(window_.size());
  if (!failed_) encoder_.FinishEntry();
  Deliver();
  DropOldHistory();
}

void PpmStreamEncoder::StartBlock() {
  blockStarted_ = true;
  // The rarest byte of the first bytes, the current escape when it is as rare.
  uint32_t counts[256] = {};
  size_t end = window_.size() - coded_ > ESCAPE_SAMPLE ? coded_ + ESCAPE_SAMPLE : window_.size();
  for (size_t i = coded_; i < end; i++) counts[window_[i]]++;
  int escape = encoder_.Escape();
  for (int b = 0; b < 256; b++)
    if (counts[b] < counts[escape]) escape = b;
  // A solid entry goes on with the model unless there is none yet, as after
  // LZ entries only.
  bool reset = !solidEntry_ || !encoder_.ModelStarted();
  if (!encoder_.StartBlock(options_.order, options_.megabytes, escape, reset)) failed_ = true;
}

void PpmStreamEncoder::Code(size_t limit) {
  if (!blockStarted_) StartBlock();
  if (failed_) {
    coded_ = limit;
    definitions_.clear();
    return;
  }
  const uint8_t* w = window_.data();
  const int escape = encoder_.Escape();
  for (;;) {
    uint64_t position = base_ + coded_;
    size_t avail = window_.size() - coded_;
    if (!definitions_.empty()) {
      const Definition& next = definitions_.front();
      if (next.at == position) {
        encoder_.EncodeByte(static_cast<uint8_t>(escape));
        encoder_.EncodeByte(ESCAPE_FILTER);
        for (uint8_t b : next.bytes) encoder_.EncodeByte(b);
        counts_.filters++;
        definitions_.erase(definitions_.begin());
        continue;
      }
      // Runs and repeats stop where the decoder must meet the definition.
      if (next.at - position < avail) avail = static_cast<size_t>(next.at - position);
    }
    if (coded_ >= limit) break;
    uint32_t run = RunLength(coded_, avail);
    if (run != 0) {
      encoder_.EncodeByte(static_cast<uint8_t>(escape));
      encoder_.EncodeByte(ESCAPE_RUN);
      encoder_.EncodeByte(static_cast<uint8_t>(run - MIN_RUN));
      counts_.runs++;
      for (uint32_t i = 0; i < run; i++) Insert(coded_ + i);
      coded_ += run;
      continue;
    }
    uint32_t distance = 0;
    uint32_t match = FindMatch(coded_, avail, &distance);
    if (match != 0) {
      uint32_t d = distance - MIN_DISTANCE;
      encoder_.EncodeByte(static_cast<uint8_t>(escape));
      encoder_.EncodeByte(ESCAPE_MATCH);
      encoder_.EncodeByte(static_cast<uint8_t>(d >> 16));
      encoder_.EncodeByte(static_cast<uint8_t>(d >> 8));
      encoder_.EncodeByte(static_cast<uint8_t>(d));
      encoder_.EncodeByte(static_cast<uint8_t>(match - MIN_MATCH));
      counts_.matches++;
      for (uint32_t i = 0; i < match; i++) Insert(coded_ + i);
      coded_ += match;
      continue;
    }
    uint8_t b = w[coded_];
    encoder_.EncodeByte(b);
    if (b == escape) {
      encoder_.EncodeByte(ESCAPE_LITERAL);
      counts_.literalEscapes++;
    }
    Insert(coded_);
    coded_++;
  }
}

uint32_t PpmStreamEncoder::RunLength(size_t at, size_t avail) const {
  if (options_.minRun == 0 || at == history_ || avail < options_.minRun) return 0;
  const uint8_t* p = window_.data() + at;
  const uint8_t last = p[-1];
  uint32_t most = avail < MAX_RUN ? static_cast<uint32_t>(avail) : MAX_RUN;
  uint32_t n = 0;
  while (n < most && p[n] == last) n++;
  return n >= options_.minRun ? n : 0;
}

uint32_t PpmStreamEncoder::FindMatch(size_t at, size_t avail, uint32_t* distance) const {
  if (options_.minMatch == 0 || avail < options_.minMatch || avail < HASH_BYTES) return 0;
  const uint8_t* cur = window_.data() + at;
  const uint32_t pos = static_cast<uint32_t>(base_ + at);
  const size_t reach = at - history_ < MAX_DISTANCE ? at - history_ : MAX_DISTANCE;
  const uint32_t most = avail < MAX_MATCH ? static_cast<uint32_t>(avail) : MAX_MATCH;
  uint32_t best = 0;
  uint32_t candidate = head_[HashAt(cur)];
  for (int depth = 0; depth < CHAIN_DEPTH; depth++) {
    // Positions wrap at 32 bits; a stale one gives a distance out of reach
    // or bytes that do not match, and the bytes are always compared.
    uint32_t d = pos - candidate;
    if (d < MIN_DISTANCE || d > reach) break;
    const uint8_t* from = cur - d;
    uint32_t n = 0;
    while (n < most && from[n] == cur[n]) n++;
    if (n > best) {
      best = n;
      *distance = d;
      if (n == most) break;
    }
    candidate = chain_[candidate & CHAIN_MASK];
  }
  return best >= options_.minMatch ? best : 0;
}

void PpmStreamEncoder::Insert(size_t at) {
  if (options_.minMatch == 0 || window_.size() - at < HASH_BYTES) return;
  uint32_t pos = static_cast<uint32_t>(base_ + at);
  uint32_t& head = head_[HashAt(window_.data() + at)];
  chain_[pos & CHAIN_MASK] = head;
  head = pos;
}

void PpmStreamEncoder::Deliver() {
  if (!out_.empty() && sink_) sink_(out_.data(), out_.size());
  out_.clear();
}

void PpmStreamEncoder::DropOldHistory() {
  size_t keep = coded_ > MAX_DISTANCE ? coded_ - MAX_DISTANCE : 0;
  if (keep < history_) keep = history_;
  if (keep < DROP_AT) return;
  window_.erase(window_.begin(), window_.begin() + static_cast<std::ptrdiff_t>(keep));
  base_ += keep;
  history_ = 0;  // keep is at or beyond it
  coded_ -= keep;
}
