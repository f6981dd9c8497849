/*
 * Streams input through LzPieces, which parses it into tokens, and passes those tokens to a
 * BlockWriter. Write feeds the pieces and codes only once enough tokens have gathered. FinishEntry
 * and EndBlock code everything and close the entry or block. After each flush, the bytes the
 * BitStreamWriter holds go to the sink.
 */
#include "pack/lz_encoder.h"

namespace {

// For example, 0 becomes 1 and 9 becomes 5.
int ClampLevel(int level) {
  return level < LzEncoder::MIN_LEVEL ? LzEncoder::MIN_LEVEL : level > LzEncoder::MAX_LEVEL ? LzEncoder::MAX_LEVEL : level;
}

}  // namespace

LzEncoder::LzEncoder(int level, int threads) : level_(ClampLevel(level)), pieces_(level_, threads) {
  BlockWriter::Options writerOptions;
  switch (level_) {
    case 1:
    case 2:
      writerOptions.splitChunk = 16384;
      break;
    case 3:
      writerOptions.splitChunk = 8192;
      break;
    default:
      writerOptions.splitChunk = 4096;
      writerOptions.exactSplit = true;
      break;
  }
  // Tokens gather up to 131072 at level 1 and 262144 at other levels before they are coded.
  flushTokens_ = level_ == 1 ? 1 << 17 : 1 << 18;
  writer_.Configure(writerOptions);
}

void LzEncoder::StartEntry(bool solid) {
  // A solid entry keeps the pieces, the writer and the pending tokens as they are.
  if (solid) return;
  StartAfterOtherBlocks();
  writer_.Reset();
}

void LzEncoder::StartAfterOtherBlocks() { pieces_.Restart(); }

void LzEncoder::EndBlock() {
  Code(true);
  writer_.EndBlock(&bits_);
  Deliver();
}

void LzEncoder::Write(const uint8_t* data, size_t size) {
  pieces_.Write(data, size);
  Code(false);
}

void LzEncoder::EmitFilterDefinition(const uint8_t* bytes, size_t size) {
  // The definition applies from the current output position: the pieces
  // put its token right after everything written so far.
  uint32_t offset = static_cast<uint32_t>(filterBytes_.size());
  uint32_t n = static_cast<uint32_t>(size);
  // Each definition is stored as a four-byte little-endian length and then its bytes, and offset
  // points at that length; a size of 3 stores 03 00 00 00.
  for (int i = 0; i < 4; i++) filterBytes_.push_back(static_cast<uint8_t>(n >> (8 * i)));
  filterBytes_.insert(filterBytes_.end(), bytes, bytes + size);
  pieces_.Filter(offset);
}

void LzEncoder::FinishEntry() {
  Code(true);
  writer_.EndEntry(&bits_);
  Deliver();
}

void LzEncoder::Code(bool all) {
  pieces_.Take(all, &tokens_);
  if (all)
    FlushTokens(true);
  else if (tokens_.size() >= flushTokens_)
    FlushTokens(false);
}

void LzEncoder::FlushTokens(bool final) {
  size_t done = writer_.Write(tokens_.data(), tokens_.size(), filterBytes_.data(), final, &bits_);
  // The writer may code fewer tokens than it is given, so the uncoded rest stays at the front for
  // the next call.
  tokens_.erase(tokens_.begin(), tokens_.begin() + static_cast<std::ptrdiff_t>(done));
  // Tokens still in the pieces may name definitions: the bytes go only
  // when everything written is coded.
  if (final && tokens_.empty()) filterBytes_.clear();
  Deliver();
}

void LzEncoder::Deliver() {
  out_.clear();
  bits_.TakeBytes(&out_);
  // The sink sees only nonempty output, and only when one is set.
  if (!out_.empty() && sink_) sink_(out_.data(), out_.size());
}
