// The PPM model of PPM blocks: the PPMd algorithm, variant H, one byte at a
// time.
//
// The model predicts each byte from the longest context (the bytes before
// it, up to `maxOrder` of them) it has statistics for, and escapes to shorter
// ones when the byte was not seen there; a context with one symbol gets a
// binary estimate, the escapes after the first one a secondary estimate
// (SEE). After each byte the statistics are updated, contexts are created
// along the way, and frequencies are halved when one grows too large. When
// the model's memory is used up, it starts over.
//
// Why it is shaped this way:
// - Decoder and encoder must make the same decisions on the same
//   statistics, so every procedure that touches the statistics lives here
//   once, as the steps of one symbol (BinaryHit, FirstHit, MaskedEscape and
//   so on), and the two coding loops only call them: DecodeByte below, and
//   the packer's encoder.
// - The range coder is a template parameter, not a virtual interface: the
//   decoding loop is the hot path, and the module instantiates it for one
//   coder only. A coder provides GetCount(total), Consume(low, high),
//   DecodeBinary(bound) (the coder decides a binary context itself, since
//   coders differ in how they narrow the range there) and Normalise().
// - All structures live in the allocator's heap and refer to each other by
//   32-bit offsets (see ppm_allocator.h), read and written through the
//   accessors below, so that the heap fills up identically on every build.
//   Within one symbol the model holds plain pointers into the heap.
// - Decoding trusts the model's own structures and checks what the coded
//   data decides: a count outside its total, a context that is no context,
//   or running out of contexts on escape. Any of these fails the byte, and
//   the model refuses to go on until a block header resets it, because a
//   symbol abandoned half way would leave the statistics in a state that no
//   encoder produces.
#pragma once

#include "support/byte_order.h"
#include "support/memory.h"
#include "support/types.h"
#include "unpack/ppm_allocator.h"
#include "unpack/range_decoder.h"

// Secondary escape estimation context.
struct PpmSee {
  uint16_t summ;  // scaled escape frequency
  uint8_t shift;
  uint8_t count;  // symbols until the next doubling of the period
};

class PpmModel {
 public:
  static constexpr int MAX_ORDER = 64;
  static constexpr int MAX_FREQ = 124;
  static constexpr uint32_t BIN_SCALE = 1 << 14;  // single-symbol probabilities are out of this
  static constexpr uint32_t STATE_SIZE = 6;
  static constexpr int PERIOD_BITS = 7;  // adaptation period of SEE and binary contexts

  PpmModel() = default;
  PpmModel(const PpmModel&) = delete;
  PpmModel& operator=(const PpmModel&) = delete;

  // Reads a block header from the coder's byte source, starts the coder on
  // the bytes after it and, for a reset header, restarts the model. escape
  // is replaced when the header carries a new escape byte. Returns whether
  // the model can decode. Model memory that cannot be had ends the run
  // (out of memory).
  template <class Source>
  bool StartBlock(RangeDecoder<Source>& coder, int* escape);

  // Starts the model afresh with an order of 2 to 64 in `megabytes` MB.
  // False when that memory cannot be had; the model holds none then.
  bool Start(int order, uint32_t megabytes);
  // Frees the memory; the model cannot decode until it is started again.
  void Stop();
  // The model is ready for the next symbol.
  bool HasContext() const { return minContext != nullptr; }
  int Order() const { return maxOrder; }
  uint32_t Megabytes() const { return memory.size >> 20; }

  // The next byte (0 to 255), or -1 when the coded data is inconsistent.
  template <class Coder>
  int DecodeByte(Coder& coder);

  // ---- Heap layout, through the accessors only ----
  // State, 6 bytes: symbol, frequency, successor (a context, or the text
  // position that follows this symbol's occurrence, or 0).
  // Context, 12 bytes: symbol count (16 bits), frequency total (16), state
  // array (32), suffix (32). A context with one symbol keeps its state in
  // place of the total and the array.
  static uint8_t& Symbol(uint8_t* s) { return s[0]; }
  static uint8_t& Freq(uint8_t* s) { return s[1]; }
  static uint32_t Successor(const uint8_t* s) { return Load32(s + 2); }
  static void SetSuccessor(uint8_t* s, uint32_t ref) { Store32(s + 2, ref); }
  static uint32_t NumStats(const uint8_t* c) { return Load16(c); }
  static void SetNumStats(uint8_t* c, uint32_t n) { Store16(c, static_cast<uint16_t>(n)); }
  static uint32_t SummFreq(const uint8_t* c) { return Load16(c + 2); }
  static void SetSummFreq(uint8_t* c, uint32_t n) { Store16(c + 2, static_cast<uint16_t>(n)); }
  static uint32_t StatsRef(const uint8_t* c) { return Load32(c + 4); }
  static void SetStats(uint8_t* c, uint32_t ref) { Store32(c + 4, ref); }
  static uint32_t SuffixRef(const uint8_t* c) { return Load32(c + 8); }
  static void SetSuffix(uint8_t* c, uint32_t ref) { Store32(c + 8, ref); }
  static uint8_t* OneState(uint8_t* c) { return c + 2; }
  uint8_t* Stats(const uint8_t* c) const { return memory.Ptr(StatsRef(c)); }
  uint8_t* Suffix(const uint8_t* c) const { return memory.Ptr(SuffixRef(c)); }

  // ---- The steps of one symbol, shared with the packer's encoder ----
  // Binary context (one symbol): the probability of that symbol, out of
  // BIN_SCALE, and what follows the coder's decision on it.
  uint16_t* BinaryProbability();
  void BinaryHit(uint16_t* probability);
  void BinaryEscape(uint16_t* probability);
  // First context with several symbols: its first state was coded, a later
  // state s, or the escape (after `last`, its last state).
  void FirstHit();
  void LaterHit(uint8_t* s);
  void FirstEscape(uint8_t* last);
  // After an escape: moves to the next suffix that has unmasked symbols.
  // False when there is none (the data is inconsistent).
  bool EscapeToSuffix();
  // The frequency total of the current context's unmasked symbols (all
  // symbols but those of the contexts escaped from); *escapeFreq gets the
  // escape's, estimated by *see.
  uint32_t MaskedTotal(PpmSee** see, uint32_t* escapeFreq);
  // All ones for a symbol not masked by the escapes of this symbol, else 0.
  uint32_t UnmaskedBits(uint8_t symbol) const { return charMask[symbol]; }
  void MaskedHit(PpmSee* see, uint8_t* s);
  void MaskedEscape(PpmSee* see, uint32_t total);
  // The symbol is known (foundState): update the model and move on.
  void FinishSymbol();

  uint8_t* minContext = nullptr;  // context of the current search, null when the model cannot go on
  uint8_t* maxContext = nullptr;  // context the current symbol's search started in
  uint8_t* foundState = nullptr;  // state of the last symbol found, null during escapes
  PpmAllocator memory;

 private:
  // The rounded mean that a binary probability moves by per update.
  static uint32_t BinaryMean(uint32_t probability) {
    return (probability + (1 << (PERIOD_BITS - 2))) >> PERIOD_BITS;
  }
  static void SwapStates(uint8_t* a, uint8_t* b) {
    uint8_t t[STATE_SIZE];
    __builtin_memcpy(t, a, STATE_SIZE);
    __builtin_memcpy(a, b, STATE_SIZE);
    __builtin_memcpy(b, t, STATE_SIZE);
  }
  // A context offset from the coded data's point of view: inside the units.
  // (One unsigned comparison: refs at or below the text wrap to large values.)
  bool IsContextRef(uint32_t ref) const {
    return ref - memory.text - 1 < memory.size - PpmAllocator::UNIT_SIZE - memory.text;
  }
  int Fail() {
    minContext = nullptr;
    return -1;
  }
  void RestartModel();
  void StartMask();
  void Rescale();
  void UpdateModel();
  uint8_t* CreateSuccessors(bool skip, uint8_t* suffixState);
  void Update2(uint8_t* s);

  int maxOrder = 0;
  int orderFall = 0;   // how far the search has fallen below the longest context
  int32_t runLength = 0;   // length of the current run of predicted symbols (negative start)
  int32_t initRunLength = 0;
  int prevSuccess = 0;     // the last symbol was the likely one of its context
  int initEscape = 0;      // escape estimate for a context that gets a second symbol
  int hiBitsFlag = 0;      // 8 when the previous symbol was 64 or above
  int numMasked = 0;       // symbols excluded by the escapes of the current symbol
  uint8_t charMask[256] = {};  // during escapes, 0 for the symbols excluded so far, else 0xFF
  uint8_t ns2Index[256] = {};    // symbol count - 1 -> SEE row
  uint8_t ns2BsIndex[256] = {};  // symbol count - 1 -> binary probability column
  uint8_t hb2Flag[256] = {};
  uint16_t binSumm[128][64] = {};  // [frequency - 1][context shape]
  PpmSee see[25][16] = {};
  PpmSee dummySee = {};            // for contexts with all 256 symbols
};

template <class Source>
bool PpmModel::StartBlock(RangeDecoder<Source>& coder, int* escape) {
  Source& input = *coder.source;
  uint32_t flags = input.NextByte();
  uint32_t memoryByte = 0;
  if (flags & 0x20)
    memoryByte = input.NextByte();
  else if (INPUT_DAMAGED(memory.size == 0))
    return false;
  if (flags & 0x40) *escape = input.NextByte();
  coder.Start();
  if (flags & 0x20) {
    int order = static_cast<int>(flags & 0x1F) + 1;
    if (order > 16) order = 16 + (order - 16) * 3;
    if (INPUT_DAMAGED(order == 1)) {
      Stop();
      return false;
    }
    if (!Start(order, memoryByte + 1)) ReportOutOfMemory();
  }
  return HasContext();
}

template <class Coder>
int PpmModel::DecodeByte(Coder& coder) {
  if (INPUT_DAMAGED(minContext == nullptr || !IsContextRef(memory.Ref(minContext)))) return Fail();
  uint8_t* context = minContext;
  if (NumStats(context) != 1) {
    if (INPUT_DAMAGED(!IsContextRef(StatsRef(context)))) return Fail();
    uint8_t* s = Stats(context);
    uint32_t total = SummFreq(context);
    uint32_t count = coder.GetCount(total);
    if (INPUT_DAMAGED(count >= total)) return Fail();
    uint32_t high = Freq(s);
    if (count < high) {
      coder.Consume(0, high);
      FirstHit();
    } else {
      if (INPUT_DAMAGED(foundState == nullptr)) return Fail();
      for (uint32_t i = NumStats(context) - 1;;) {
        s += STATE_SIZE;
        high += Freq(s);
        if (high > count) {
          coder.Consume(high - Freq(s), high);
          LaterHit(s);
          break;
        }
        if (--i == 0) {
          coder.Consume(high, total);
          FirstEscape(s);
          break;
        }
      }
    }
  } else {
    if (INPUT_DAMAGED(foundState == nullptr)) return Fail();
    uint16_t* probability = BinaryProbability();
    if (coder.DecodeBinary(*probability))
      BinaryHit(probability);
    else
      BinaryEscape(probability);
  }
  while (foundState == nullptr) {
    coder.Normalise();
    if (INPUT_DAMAGED(!EscapeToSuffix())) return Fail();
    PpmSee* see;
    uint32_t escapeFreq;
    uint32_t high = MaskedTotal(&see, &escapeFreq);
    uint32_t total = high + escapeFreq;
    uint32_t count = coder.GetCount(total);
    if (INPUT_DAMAGED(count >= total)) return Fail();
    if (count < high) {
      // Masked symbols add nothing, so the walk stops at an unmasked one.
      uint8_t* s = Stats(minContext);
      uint32_t low = 0;
      for (;; s += STATE_SIZE) {
        uint32_t freq = Freq(s) & UnmaskedBits(Symbol(s));
        if (count < low + freq) break;
        low += freq;
      }
      coder.Consume(low, low + Freq(s));
      MaskedHit(see, s);
    } else {
      coder.Consume(high, total);
      MaskedEscape(see, total);
    }
  }
  int symbol = Symbol(foundState);
  FinishSymbol();
  coder.Normalise();
  return symbol;
}

// The steps taken for most symbols, inline for the coding loops.

inline uint16_t* PpmModel::BinaryProbability() {
  uint8_t* s = OneState(minContext);
  hiBitsFlag = hb2Flag[Symbol(foundState)];
  return &binSumm[Freq(s) - 1][prevSuccess + ns2BsIndex[NumStats(Suffix(minContext)) - 1] + hiBitsFlag +
                               2 * hb2Flag[Symbol(s)] + ((runLength >> 26) & 0x20)];
}

inline void PpmModel::BinaryHit(uint16_t* probability) {
  *probability = static_cast<uint16_t>(*probability + (1 << PERIOD_BITS) - BinaryMean(*probability));
  uint8_t* s = OneState(minContext);
  foundState = s;
  Freq(s) += Freq(s) < 128;
  prevSuccess = 1;
  runLength++;
}

inline void PpmModel::FirstHit() {
  uint8_t* s = Stats(minContext);
  uint32_t total = SummFreq(minContext);
  prevSuccess = 2 * Freq(s) > total;
  runLength += prevSuccess;
  foundState = s;
  Freq(s) += 4;
  SetSummFreq(minContext, total + 4);
  if (Freq(s) > MAX_FREQ) Rescale();
}

inline void PpmModel::LaterHit(uint8_t* s) {
  prevSuccess = 0;
  foundState = s;
  Freq(s) += 4;
  SetSummFreq(minContext, SummFreq(minContext) + 4);
  if (Freq(s) > Freq(s - STATE_SIZE)) {
    SwapStates(s, s - STATE_SIZE);
    foundState = s - STATE_SIZE;
    if (Freq(foundState) > MAX_FREQ) Rescale();
  }
}

inline void PpmModel::FinishSymbol() {
  uint32_t successor = Successor(foundState);
  // Most often the next symbol starts in the successor: start loading it.
  if (successor > memory.text) __builtin_prefetch(memory.Ptr(successor));
  if (orderFall == 0 && successor > memory.text) {
    minContext = maxContext = memory.Ptr(successor);
    return;
  }
  UpdateModel();
}
