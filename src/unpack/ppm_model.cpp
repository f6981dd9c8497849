/*
 * Holds the model steps that are not inline in the header: starting and restarting the model, the
 * escape path with symbol masking and secondary estimation, halving of frequencies, and the update
 * that adds a symbol to the contexts escaped from and builds successor contexts. Start fills the
 * lookup tables and calls RestartModel, which builds one root context holding all 256 symbols.
 * After a first escape, DecodeByte repeats EscapeToSuffix, MaskedTotal, then MaskedHit or
 * MaskedEscape until foundState is set, and FinishSymbol ends in UpdateModel. All of them share
 * minContext, maxContext, foundState, orderFall, charMask and numMasked, and UpdateModel restarts
 * the model when the heap runs out.
 */
#include "unpack/ppm_model.h"

#include "support/memory.h"

namespace {

// Stride of one state in a state array.
constexpr uint32_t STATE = PpmModel::STATE_SIZE;

constexpr uint16_t BIN_ESCAPE_INIT[8] = {0x3CDD, 0x1F3F, 0x59BF, 0x48F3, 0x64A1, 0x5ABC, 0x6632, 0x6051};
// Indexed by probability >> 10, which stays within 0 to 15 while the probability is below
// BIN_SCALE = 2^14.
constexpr uint8_t ESCAPE_EXPECT[16] = {25, 14, 9, 7, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 2};

void CopyState(uint8_t* to, const uint8_t* from) { __builtin_memcpy(to, from, STATE); }

}  // namespace

bool PpmModel::Start(int order, uint32_t megabytes) {
  // Clearing the pointers first means a failed memory.Start leaves HasContext false.
  minContext = maxContext = foundState = nullptr;
  if (!memory.Start(megabytes)) return false;
  maxOrder = order;
  RestartModel();
  // Column offsets by the suffix's symbol count, in steps of 2 so they never overlap prevSuccess
  // (0 or 1); with hiBitsFlag (8), 2*hb2Flag (16) and the run bit (32) the largest column is
  // 1+6+8+16+32 = 63.
  ns2BsIndex[0] = 0;
  ns2BsIndex[1] = 2;
  for (int i = 2; i < 11; i++) ns2BsIndex[i] = 4;
  for (int i = 11; i < 256; i++) ns2BsIndex[i] = 6;
  // 0, 1, 2, then 3 once, 4 twice, 5 three times, ...
  for (int i = 0; i < 3; i++) ns2Index[i] = static_cast<uint8_t>(i);
  // Value v takes v-2 entries, so entries up to v fill 3+(v-2)(v-1)/2 slots; v = 24 fills exactly
  // 256, matching the 25 SEE rows.
  for (int i = 3, value = 3, left = 1, step = 1; i < 256; i++) {
    ns2Index[i] = static_cast<uint8_t>(value);
    if (--left == 0) {
      left = ++step;
      value++;
    }
  }
  for (int i = 0; i < 256; i++) hb2Flag[i] = i < 0x40 ? 0 : 8;
  // With shift at PERIOD_BITS, MaskedHit never runs its period update on dummySee.
  dummySee.shift = PERIOD_BITS;
  return true;
}

void PpmModel::Stop() {
  memory.Stop();
  minContext = maxContext = foundState = nullptr;
}

// The first escape of a symbol: nothing is excluded yet.
void PpmModel::StartMask() { FillBytes(charMask, 0xFF, sizeof(charMask)); }

void PpmModel::RestartModel() {
  memory.Reset();
  // For order 6 this is -7; while runLength is negative, (runLength >> 26) & 0x20 adds 32 to the
  // binary column.
  initRunLength = -(maxOrder < 12 ? maxOrder : 12) - 1;
  uint8_t* root = memory.AllocContext();
  // 256 states of 6 bytes are 1536 bytes, 128 units.
  uint8_t* stats = memory.AllocUnits(PpmAllocator::UnitsToIndex(256 / 2));
  SetSuffix(root, 0);
  SetNumStats(root, 256);
  SetSummFreq(root, 257);
  SetStats(root, memory.Ref(stats));
  for (int i = 0; i < 256; i++) {
    uint8_t* s = stats + i * STATE;
    Symbol(s) = static_cast<uint8_t>(i);
    Freq(s) = 1;
    SetSuccessor(s, 0);
  }
  minContext = maxContext = root;
  // foundState must not be null here: DecodeByte refuses a null one at the start of a symbol, and
  // BinaryProbability reads its symbol.
  foundState = stats;
  orderFall = maxOrder;
  runLength = initRunLength;
  prevSuccess = 0;
  // Row i is for frequency i+1; the low 3 bits of the column choose the initial value, repeated in
  // all 8 groups.
  for (int i = 0; i < 128; i++)
    for (int k = 0; k < 8; k++)
      for (int m = 0; m < 64; m += 8) binSumm[i][k + m] = static_cast<uint16_t>(BIN_SCALE - BIN_ESCAPE_INIT[k] / (i + 2));
  // For row 0, summ = 10 << 3 = 80 with shift 3, so the first escape estimate is 80 >> 3 = 10.
  for (int i = 0; i < 25; i++)
    for (PpmSee& s : see[i]) s = {static_cast<uint16_t>((5 * i + 10) << (PERIOD_BITS - 4)), PERIOD_BITS - 4, 4};
}

void PpmModel::BinaryEscape(uint16_t* probability) {
  *probability = static_cast<uint16_t>(*probability - BinaryMean(*probability));
  // initEscape is read by UpdateModel when a one-symbol context gains its second symbol.
  initEscape = ESCAPE_EXPECT[*probability >> 10];
  numMasked = 1;
  StartMask();
  // Masking the context's only symbol keeps it out of every suffix searched next.
  charMask[Symbol(OneState(minContext))] = 0;
  prevSuccess = 0;
  foundState = nullptr;
}

void PpmModel::FirstEscape(uint8_t* last) {
  prevSuccess = 0;
  // foundState still holds the previous symbol's state here, as hit steps have not replaced it.
  hiBitsFlag = hb2Flag[Symbol(foundState)];
  numMasked = static_cast<int>(NumStats(minContext));
  StartMask();
  for (uint8_t* s = Stats(minContext); s <= last; s += STATE) charMask[Symbol(s)] = 0;
  foundState = nullptr;
}

bool PpmModel::EscapeToSuffix() {
  do {
    // Each suffix step counts one order further below the longest context; suffixes whose symbols
    // are all masked are passed over.
    orderFall++;
    uint32_t suffix = SuffixRef(minContext);
    // The root's suffix 0 is at or below the text, so escaping past the root fails the byte.
    if (INPUT_DAMAGED(!IsContextRef(suffix))) return false;
    minContext = memory.Ptr(suffix);
  } while (NumStats(minContext) == static_cast<uint32_t>(numMasked));
  // A suffix holds every symbol of the contexts above it, all of them
  // masked now, and more.
  if (INPUT_DAMAGED(NumStats(minContext) < static_cast<uint32_t>(numMasked))) return false;
  return true;
}

uint32_t PpmModel::MaskedTotal(PpmSee** seeContext, uint32_t* escapeFreq) {
  uint8_t* context = minContext;
  int numStats = static_cast<int>(NumStats(context));
  int unmasked = numStats - numMasked;
  if (numStats != 256) {
    // The column sums four 0/1 tests weighted 1, 2, 4 and hiBitsFlag (0 or 8), so it lies in 0 to
    // 15.
    PpmSee* s = &see[ns2Index[unmasked - 1]]
                    [(unmasked < static_cast<int>(NumStats(Suffix(context))) - numStats) +
                     2 * (SummFreq(context) < 11 * static_cast<uint32_t>(numStats)) + 4 * (numMasked > unmasked) +
                     hiBitsFlag];
    uint32_t mean = s->summ >> s->shift;
    // The estimate is taken out of summ here; MaskedEscape adds the coded total back.
    s->summ = static_cast<uint16_t>(s->summ - mean);
    *escapeFreq = mean + (mean == 0);
    *seeContext = s;
  } else {
    *escapeFreq = 1;
    *seeContext = &dummySee;
  }
  uint32_t total = 0;
  uint8_t* s = Stats(context);
  // Frequency AND 0xFF or 0 drops masked states from the total without a branch.
  for (uint8_t* end = s + numStats * STATE; s != end; s += STATE) total += Freq(s) & UnmaskedBits(Symbol(s));
  return total;
}

void PpmModel::MaskedHit(PpmSee* seeContext, uint8_t* s) {
  if (seeContext->shift < PERIOD_BITS && --seeContext->count == 0) {
    seeContext->summ = static_cast<uint16_t>(seeContext->summ * 2);
    // Doubling summ as shift grows keeps summ >> shift unchanged; from shift 3 the next period is
    // 24 symbols.
    seeContext->count = static_cast<uint8_t>(3 << seeContext->shift++);
  }
  Update2(s);
}

void PpmModel::MaskedEscape(PpmSee* seeContext, uint32_t total) {
  uint8_t* s = Stats(minContext);
  for (uint8_t* end = s + NumStats(minContext) * STATE; s != end; s += STATE) charMask[Symbol(s)] = 0;
  seeContext->summ = static_cast<uint16_t>(seeContext->summ + total);
  // Every symbol of this context is masked now, so the count is exact.
  numMasked = static_cast<int>(NumStats(minContext));
}

void PpmModel::Update2(uint8_t* s) {
  foundState = s;
  Freq(s) += 4;
  SetSummFreq(minContext, SummFreq(minContext) + 4);
  if (Freq(s) > MAX_FREQ) Rescale();
  // Unlike FirstHit, a masked hit ends the run.
  runLength = initRunLength;
}

// Halves the frequencies of the current context (keeping them sorted,
// most frequent first) and drops the symbols that fall to 0.
void PpmModel::Rescale() {
  uint8_t* context = minContext;
  uint8_t* stats = Stats(context);
  int oldCount = static_cast<int>(NumStats(context));
  // Brings the found state to the front, shifting the states before it down one.
  for (uint8_t* s = foundState; s != stats; s -= STATE) SwapStates(s, s - STATE);
  Freq(stats) += 4;
  // What SummFreq holds beyond the states' frequencies: the escape's share.
  int escapeFreq = static_cast<int>(SummFreq(context)) + 4 - Freq(stats);
  // At orderFall 0 a frequency of 1 halves to 0 and is dropped; otherwise halving rounds up and
  // keeps it.
  int adder = orderFall != 0;
  Freq(stats) = static_cast<uint8_t>((Freq(stats) + adder) >> 1);
  int total = Freq(stats);
  uint8_t* s = stats;
  for (int i = oldCount - 1; i > 0; i--) {
    s += STATE;
    escapeFreq -= Freq(s);
    Freq(s) = static_cast<uint8_t>((Freq(s) + adder) >> 1);
    total += Freq(s);
    // Insertion step that keeps the array in descending order after halving.
    if (Freq(s) > Freq(s - STATE)) {
      uint8_t moved[STATE];
      CopyState(moved, s);
      uint8_t* to = s;
      do {
        CopyState(to, to - STATE);
        to -= STATE;
      } while (to != stats && Freq(moved) > Freq(to - STATE));
      CopyState(to, moved);
    }
  }
  int count = oldCount;
  // Zero frequencies sort to the end, where s now points.
  if (Freq(s) == 0) {
    int zeros = 0;
    do {
      zeros++;
      s -= STATE;
    } while (Freq(s) == 0);
    escapeFreq += zeros;
    count -= zeros;
    SetNumStats(context, count);
    // A lone survivor becomes a one-state context: escape 10 halves three times to 1, and
    // frequency 40 with it to 20, 10, 5.
    if (count == 1) {
      uint8_t only[STATE];
      CopyState(only, stats);
      do {
        Freq(only) = static_cast<uint8_t>(Freq(only) - (Freq(only) >> 1));
        escapeFreq >>= 1;
      } while (escapeFreq > 1);
      // Two states per unit, so oldCount states took (oldCount+1)>>1 units.
      memory.FreeUnits(stats, (oldCount + 1) >> 1);
      foundState = OneState(context);
      CopyState(foundState, only);
      return;
    }
  }
  escapeFreq -= escapeFreq >> 1;
  SetSummFreq(context, total + escapeFreq);
  int oldUnits = (oldCount + 1) >> 1, newUnits = (count + 1) >> 1;
  // Seven states down to five: 4 units become 3.
  if (oldUnits != newUnits) SetStats(context, memory.Ref(memory.ShrinkUnits(stats, oldUnits, newUnits)));
  foundState = Stats(context);
}

// Gives the contexts from the current one down the suffixes, up to the one
// that already has it, a successor context for the found symbol: a chain
// of new one-symbol contexts whose single state is estimated from the
// context where the chain ends. Null when memory runs out.
uint8_t* PpmModel::CreateSuccessors(bool skip, uint8_t* suffixState) {
  uint8_t* context = minContext;
  // The text offset this symbol's occurrence recorded; suffix states with the same successor get
  // new contexts too.
  uint32_t upBranch = Successor(foundState);
  uint8_t* pending[MAX_ORDER];
  int n = 0;
  if (!skip) {
    pending[n++] = foundState;
    if (SuffixRef(context) == 0) goto created;
  }
  uint8_t* s;
  // UpdateModel already found the symbol in the suffix, so the first search is skipped.
  if (suffixState != nullptr) {
    s = suffixState;
    context = Suffix(context);
    goto found;
  }
  do {
    context = Suffix(context);
    if (NumStats(context) != 1) {
      s = Stats(context);
      while (Symbol(s) != Symbol(foundState)) s += STATE;
    } else {
      s = OneState(context);
    }
  found:
    // A different successor is a context already built for this symbol, where the chain ends.
    if (Successor(s) != upBranch) {
      context = memory.Ptr(Successor(s));
      break;
    }
    pending[n++] = s;
  } while (SuffixRef(context) != 0);
created:
  if (n == 0) return context;

  uint8_t up[STATE];
  // The byte stored at upBranch is the symbol that followed; the new state points one byte
  // further.
  Symbol(up) = memory.Ptr(upBranch)[0];
  SetSuccessor(up, upBranch + 1);
  if (NumStats(context) != 1) {
    uint8_t* t = Stats(context);
    while (Symbol(t) != Symbol(up)) t += STATE;
    uint32_t cf = Freq(t) - 1u;
    uint32_t s0 = SummFreq(context) - NumStats(context) - cf;
    // cf is the symbol's frequency less 1 and s0 the rest of the total: cf 4, s0 20 gives 1; cf
    // 10, s0 10 gives 1 + 49/20 = 3.
    Freq(up) = static_cast<uint8_t>(1 + (2 * cf <= s0 ? 5 * cf > s0 : (2 * cf + 3 * s0 - 1) / (2 * s0)));
  } else {
    Freq(up) = Freq(OneState(context));
  }
  // Builds from the last pending state back, each new context's suffix the one built before,
  // returning the longest.
  do {
    uint8_t* child = memory.AllocContext();
    if (child == nullptr) return nullptr;
    SetNumStats(child, 1);
    CopyState(OneState(child), up);
    SetSuffix(child, memory.Ref(context));
    SetSuccessor(pending[--n], memory.Ref(child));
    context = child;
  } while (n != 0);
  return context;
}

// Adds the found symbol to every context the search escaped from, creates
// successor contexts, and moves to the longest context that now follows.
// Restarts the model when its memory is used up.
void PpmModel::UpdateModel() {
  uint8_t fsSymbol = Symbol(foundState);
  uint32_t fsFreq = Freq(foundState);
  uint32_t fsSuccessor = Successor(foundState);
  uint8_t* suffixState = nullptr;
  // A rarely seen symbol is also raised in the suffix context, by 2 (or by 1 up to 32 in a
  // one-state context), and moved ahead of a predecessor it ties or passes.
  if (fsFreq < MAX_FREQ / 4 && SuffixRef(minContext) != 0) {
    uint8_t* context = Suffix(minContext);
    if (NumStats(context) != 1) {
      uint8_t* s = Stats(context);
      if (Symbol(s) != fsSymbol) {
        do s += STATE;
        while (Symbol(s) != fsSymbol);
        if (Freq(s) >= Freq(s - STATE)) {
          SwapStates(s, s - STATE);
          s -= STATE;
        }
      }
      if (Freq(s) < MAX_FREQ - 9) {
        Freq(s) += 2;
        SetSummFreq(context, SummFreq(context) + 2);
      }
      suffixState = s;
    } else {
      suffixState = OneState(context);
      Freq(suffixState) += Freq(suffixState) < 32;
    }
  }

  if (orderFall == 0) {
    uint8_t* next = CreateSuccessors(true, suffixState);
    if (next == nullptr) goto restart;
    SetSuccessor(foundState, memory.Ref(next));
    minContext = maxContext = next;
    return;
  }

  {
    // The symbol goes into the text; reaching the units area restarts the model.
    memory.base[memory.text++] = fsSymbol;
    uint32_t successor = memory.text;
    if (memory.text >= memory.unitsStart) goto restart;
    if (fsSuccessor != 0) {
      // A successor at or below the text is a text position, not a context, so contexts are built
      // from it.
      if (fsSuccessor <= memory.text) {
        uint8_t* next = CreateSuccessors(false, suffixState);
        if (next == nullptr) goto restart;
        fsSuccessor = memory.Ref(next);
      }
      if (--orderFall == 0) {
        successor = fsSuccessor;
        // The text steps back one byte when the search started above minContext.
        memory.text -= maxContext != minContext;
      }
    } else {
      SetSuccessor(foundState, successor);
      fsSuccessor = memory.Ref(minContext);
    }

    uint32_t ns = NumStats(minContext);
    // minContext's total less one per symbol and less the found symbol's frequency above 1.
    uint32_t s0 = SummFreq(minContext) - ns - (fsFreq - 1);
    for (uint8_t* context = maxContext; context != minContext; context = Suffix(context)) {
      uint32_t ns1 = NumStats(context);
      if (ns1 != 1) {
        // An even count fills the array's last unit, so it grows by one: four states in 2 units
        // become 3 units for the fifth.
        if ((ns1 & 1) == 0) {
          uint8_t* stats = memory.ExpandUnits(Stats(context), ns1 >> 1);
          if (stats == nullptr) goto restart;
          SetStats(context, memory.Ref(stats));
        }
        uint32_t summ = SummFreq(context);
        summ += (2 * ns1 < ns) + 2 * ((4 * ns1 <= ns) & (summ <= 8 * ns1));
        SetSummFreq(context, summ);
      } else {
        uint8_t* stats = memory.AllocUnits(0);
        if (stats == nullptr) goto restart;
        CopyState(stats, OneState(context));
        SetStats(context, memory.Ref(stats));
        uint32_t freq = Freq(stats);
        // Frequencies below 30 double; larger ones become MAX_FREQ - 4 = 120.
        freq = freq < MAX_FREQ / 4 - 1 ? freq * 2 : MAX_FREQ - 4;
        Freq(stats) = static_cast<uint8_t>(freq);
        SetSummFreq(context, freq + initEscape + (ns > 3));
      }
      uint32_t summ = SummFreq(context);
      uint32_t cf = 2 * fsFreq * (summ + 6);
      uint32_t sf = s0 + summ;
      // The new state's frequency grows with fsFreq against s0 plus this context's total: 1 to 3
      // below 6 times that sum, otherwise 4 to 7.
      if (cf < 6 * sf) {
        cf = 1 + (cf > sf) + (cf >= 4 * sf);
        summ += 3;
      } else {
        cf = 4 + (cf >= 9 * sf) + (cf >= 12 * sf) + (cf >= 15 * sf);
        summ += cf;
      }
      SetSummFreq(context, summ);
      uint8_t* s = Stats(context) + ns1 * STATE;
      SetSuccessor(s, successor);
      Symbol(s) = fsSymbol;
      Freq(s) = static_cast<uint8_t>(cf);
      SetNumStats(context, ns1 + 1);
    }
    maxContext = minContext = memory.Ptr(fsSuccessor);
    return;
  }

// Every memory failure lands here; the symbol already decoded stands, but the statistics start
// over.
restart:
  RestartModel();
}
