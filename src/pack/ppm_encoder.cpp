/*
 * Encodes PPM blocks. StartBlock checks the order and memory, writes the block header and restarts
 * the range coder. EncodeByte codes a symbol in the model's current context; if the symbol is not
 * there, it codes an escape and moves to suffix contexts, masking symbols already tried, until the
 * symbol is found. FinishBlock codes the escape byte and a code, then flushes the coder.
 */
#include "pack/ppm_encoder.h"

bool PpmEncoder::OrderCodable(int order) {
  // Orders above 16 are written as 15 + (order - 16) / 3, so only 19, 22, ... can be coded; for
  // example, order 25 gives code 18.
  return (order >= 2 && order <= 16) || (order >= 19 && order <= PpmModel::MAX_ORDER && (order - 16) % 3 == 0);
}

bool PpmEncoder::StartBlock(int order, int megabytes, int escape, bool reset) {
  if (reset && (!OrderCodable(order) || megabytes < 1 || megabytes > 256 || !model_.Start(order, megabytes)))
    return false;
  // Without a reset there must be a model to continue, and then nothing is written.
  if (!reset && !model_.HasContext()) return false;
  // Orders 2 to 16 give codes 1 to 15, and order 64 gives 31, so every code fits in the five bits
  // below flag 0x20.
  int orderCode = order <= 16 ? order - 1 : 15 + (order - 16) / 3;
  uint8_t flags = 0x80;
  if (reset) flags |= 0x20 | orderCode;
  // The escape byte is written only when it changes, so the decoder keeps its current one
  // otherwise.
  if (escape != escape_) flags |= 0x40;
  out_->push_back(flags);
  if (reset) out_->push_back(static_cast<uint8_t>(megabytes - 1));
  if (escape != escape_) out_->push_back(static_cast<uint8_t>(escape));
  escape_ = escape;
  coder_.Start();
  return true;
}

// The decoder's DecodeByte with the choice made by the symbol instead of
// the coded count; the model steps are the same.
void PpmEncoder::EncodeByte(uint8_t symbol) {
  PpmModel& m = model_;
  uint8_t* context = m.minContext;
  if (PpmModel::NumStats(context) != 1) {
    uint8_t* s = m.Stats(context);
    uint32_t total = PpmModel::SummFreq(context);
    uint32_t high = PpmModel::Freq(s);
    if (PpmModel::Symbol(s) == symbol) {
      coder_.Encode(0, high, total);
      m.FirstHit();
    } else {
      // i counts the states left after the first; once all are passed, the remaining span [high,
      // total) codes the escape.
      for (uint32_t i = PpmModel::NumStats(context) - 1;;) {
        s += PpmModel::STATE_SIZE;
        high += PpmModel::Freq(s);
        if (PpmModel::Symbol(s) == symbol) {
          coder_.Encode(high - PpmModel::Freq(s), high, total);
          m.LaterHit(s);
          break;
        }
        if (--i == 0) {
          coder_.Encode(high, total, total);
          m.FirstEscape(s);
          break;
        }
      }
    }
  } else {
    uint16_t* probability = m.BinaryProbability();
    bool hit = PpmModel::Symbol(PpmModel::OneState(context)) == symbol;
    coder_.EncodeBinary(hit, *probability);
    if (hit)
      m.BinaryHit(probability);
    else
      m.BinaryEscape(probability);
  }
  // foundState stays null after an escape, so each pass goes one suffix lower.
  while (m.foundState == nullptr) {
    coder_.Normalise();
    // The order-0 context holds every symbol, so the suffixes never run out.
    m.EscapeToSuffix();
    PpmSee* see;
    uint32_t escapeFreq;
    uint32_t high = m.MaskedTotal(&see, &escapeFreq);
    uint32_t total = high + escapeFreq;
    uint8_t* s = m.Stats(m.minContext);
    uint8_t* end = s + PpmModel::NumStats(m.minContext) * PpmModel::STATE_SIZE;
    uint32_t low = 0;
    for (; s != end; s += PpmModel::STATE_SIZE) {
      uint32_t unmasked = m.UnmaskedBits(PpmModel::Symbol(s));
      // A symbol whose mask bits are zero was already tried in a higher order, so it is skipped,
      // and its frequency is left out of low.
      if (PpmModel::Symbol(s) == symbol && unmasked != 0) break;
      low += PpmModel::Freq(s) & unmasked;
    }
    if (s != end) {
      coder_.Encode(low, low + PpmModel::Freq(s), total);
      m.MaskedHit(see, s);
    } else {
      coder_.Encode(high, total, total);
      m.MaskedEscape(see, total);
    }
  }
  m.FinishSymbol();
  coder_.Normalise();
}

void PpmEncoder::FinishBlock(int code) {
  // For example, an escape byte of 2 followed by code 2 ends the entry.
  EncodeByte(static_cast<uint8_t>(escape_));
  EncodeByte(static_cast<uint8_t>(code));
  coder_.Flush();
}
