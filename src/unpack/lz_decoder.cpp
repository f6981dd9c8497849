// The LZ decoder of unpack versions 29 and 36. It turns the packed stream of
// an entry into bytes in a 4 MB circular window and hands those to the pipe.
// The stream is a series of blocks; an LZ block is a set of Huffman tables
// followed by literals, matches, repeat codes and control symbols.
//
// Every byte it produces must be exactly what the format's reference
// algorithm produces, damaged streams included, and it must be fast. The
// shape follows from both:
// - The input stays a plain byte buffer with a bit position, refilled exactly
//   when and as the reference refills it, so that even a stream that runs past
//   its valid bytes reads the same stale bytes. The hot loop reads it through
//   a 64-bit buffer of the bits from the position on, topped up without a
//   branch by one 8-byte load.
// - Symbols are decoded through step tables, derived from the lookups of the
//   Huffman tables whenever a block header is read: one load gives what a
//   step needs (the code's length together with the extra bits after it, to
//   be consumed as one field; the literal; the length or distance base).
//   Two literals whose codes fit the main lookup together share one entry.
// - The per-step checks of the reference (wrap the write position, refill the
//   input, flush a nearly full window) are folded into two comparisons against
//   limits computed from the format's worst cases: as long as the input
//   position and the write position stay below them, every check would pass,
//   also between the literals of one entry and between the entries of one
//   loop iteration, so the fast loop skips them and falls back to the full
//   checks, one symbol at a time, only when a limit is reached.
// - Matches are copied in pieces of 16 bytes (or 8, or a repeated pattern,
//   when the source is closer behind than the match is long). The last piece
//   may run up to 15 bytes past the match's end; those bytes are saved before
//   and put back after, because a later match reaching a whole window back
//   may still read them. Only matches that cross the window's end are copied
//   byte by byte.
// - Where the data decides a branch at random (the length added for far
//   distances, the repeat distance moved to the front), it is computed
//   instead; the branches left are those a mispredicted jump costs less than
//   computing both ways.
// Rejections of damaged input are all marked INPUT_DAMAGED.
#include "unpack/lz_decoder.h"

#include "support/byte_order.h"
#include "support/memory.h"
#include "unpack/unpack_io.h"

// The hot loop's helpers are lambdas over its local state; when one is not
// inlined, that state has to live in memory instead of registers.
#define INLINE_ALWAYS __attribute__((always_inline))

namespace {

using lz::DIST_SLOTS;
using lz::LENGTH_BASE;
using lz::LENGTH_BITS;
using lz::SHORT_DIST_BASE;
using lz::SHORT_DIST_BITS;
using lz::WINDOW_MASK;
using lz::WINDOW_SIZE;

// Output limits. The longest LZ match: the largest length code with all its
// extra bits, plus the two added for distances of 0x40000 and more. A PPM
// long match is a length byte plus 32.
constexpr uint32_t MAX_LZ_MATCH = LENGTH_BASE[27] + 3 + ((1u << LENGTH_BITS[27]) - 1) + 2;
constexpr uint32_t MAX_PPM_MATCH = 255 + 32;
constexpr uint32_t MAX_STEP_OUTPUT = MAX_PPM_MATCH > MAX_LZ_MATCH ? MAX_PPM_MATCH : MAX_LZ_MATCH;
static_assert(MAX_LZ_MATCH == 260 && MAX_STEP_OUTPUT == 287, "limits of the format");
// The window is flushed before a step when fewer free bytes are left. One more
// than the longest step, so that a step can never make the write position
// catch up with the unwritten bytes: equal positions read as "all written",
// and the window's worth of output behind them would be lost.
constexpr uint32_t FLUSH_MARGIN = MAX_STEP_OUTPUT + 1;

// Input refill points of the reference: a step is started without a refill
// while the position is at most readLimit - INPUT_MARGIN, a block header
// while at most readLimit - HEADER_INPUT_MARGIN, one code length while at most
// readLimit - LENGTH_INPUT_MARGIN. Kept as they are, because refilling earlier
// or later changes which stale bytes a damaged stream reads.
constexpr int INPUT_MARGIN = 30;
constexpr int HEADER_INPUT_MARGIN = 25;
constexpr int LENGTH_INPUT_MARGIN = 5;
constexpr int REFILL_MOVE_POSITION = 16384;
// The PPM model's byte reader refills beyond this position.
constexpr int PPM_REFILL_POSITION = BitReader::BUFFER_SIZE - INPUT_MARGIN;

// Step entries: what the input decodes to when it starts with the entry's
// prefix, and how many bits that takes in all (the code, plus the extra bits
// that follow it; their value is the low bits of the consumed field).
// Main steps:
//   bits 0-5    bits to consume, at most 21 (taking them with the mask 63
//               costs nothing: shift instructions mask their count so)
//   bits 30-31  the number of literals: 1, 2 (a pair, whose codes both fit
//               the prefix), or 0 for a step of another kind
//   literals:   bits 8-15 the first literal, bits 16-23 the second (the first
//               again when single, so that storing both is always right)
//   others:     bits 6-11 the mask of the extra bits, bits 12-14 the kind
//               (StepKind), bits 16-29 the length base (matches), the
//               distance base (short matches) or the repeat-distance index
// Distance steps (64 bits):
//   bits 0-7    bits to consume
//   bits 8-23   the mask of the extra bits
//   bits 24-31  4 when a low-distance symbol follows and the extra bits are
//               the high bits (shifted left by 4), else 0
//   bits 32-63  the distance base
// Repeat-length steps:
//   bits 0-4    bits to consume
//   bits 5-9    the mask of the extra bits
//   bits 10-31  the length base
// A distance or repeat-length entry of 0, or a main entry of the kind
// KIND_LONG_CODE, marks a code longer than the lookup.
constexpr uint32_t MAIN_CONSUME_MASK = 63;
constexpr int MAIN_EXTRA_SHIFT = 6;
constexpr uint32_t MAIN_EXTRA_MASK = 63;
constexpr int KIND_SHIFT = 12;
constexpr int VALUE_SHIFT = 16;
constexpr uint32_t VALUE_MASK = 0x3FFF;
constexpr int LITERAL_COUNT_SHIFT = 30;
constexpr int LITERAL_SHIFT = 8;
constexpr uint32_t FIRST_LITERAL_STEP = 1u << LITERAL_COUNT_SHIFT;  // main entries from here on are literals
constexpr int DIST_EXTRA_SHIFT = 8;
constexpr int DIST_HIGH_SHIFT = 24;
constexpr int DIST_BASE_SHIFT = 32;
constexpr uint32_t REP_LEN_CONSUME_MASK = 31;
constexpr int REP_LEN_EXTRA_SHIFT = 5;
constexpr uint32_t REP_LEN_EXTRA_MASK = 31;
constexpr int REP_LEN_BASE_SHIFT = 10;
static_assert(2 * LzDecoder::MAIN_LOOKUP_BITS < 64 && LITERAL_SHIFT >= 8,
              "a literal entry's low byte is its bits to consume");
static_assert(HuffmanTable::MAX_CODE_LENGTH + SHORT_DIST_BITS[7] <= MAIN_CONSUME_MASK / 2 &&
                  (1u << SHORT_DIST_BITS[7]) - 1 <= MAIN_EXTRA_MASK && MAX_LZ_MATCH <= VALUE_MASK,
              "main step fields");
static_assert(HuffmanTable::MAX_CODE_LENGTH + LENGTH_BITS[27] <= REP_LEN_CONSUME_MASK &&
                  (1u << LENGTH_BITS[27]) - 1 <= REP_LEN_EXTRA_MASK,
              "repeat-length step fields");

enum StepKind : uint32_t {
  KIND_MATCH,
  KIND_SHORT_MATCH,
  KIND_REPEAT_MATCH,
  KIND_LAST_MATCH,
  KIND_BLOCK_END,
  KIND_FILTER,
  KIND_LONG_CODE,
};
constexpr uint32_t LONG_MAIN_STEP = KIND_LONG_CODE << KIND_SHIFT;

// An iteration of the fast loop decodes up to three main entries, each one
// or two literals or the start of a step of another kind. Before its last
// step come at most five literals, and at most two entries and the first
// literal of a pair (whose code leaves at least one bit to the second).
constexpr uint32_t FAST_ENTRIES = 3;
constexpr uint32_t FAST_LITERALS_BEFORE_LAST_STEP = 2 * FAST_ENTRIES - 1;
constexpr uint32_t FAST_BITS_BEFORE_LAST_STEP = FAST_ENTRIES * LzDecoder::MAIN_LOOKUP_BITS - 1;

// The input bit buffer. A refill loads the 8 bytes from the first byte not yet
// in the buffer and shifts them in below its valid bits; afterwards at least
// REFILLED_BITS bits are counted as valid, and all BUFFER_BITS are input bits
// (the last ones from the byte that the next refill starts at). So between
// refills a step may consume up to REFILLED_BITS, and a lookup may read its
// bits as long as no more than BUFFER_BITS minus its width have been
// consumed. The loop refills after its first lookup (which need not wait for
// the refill), before a distance and before a repeat length; the parts
// between those refills:
constexpr uint32_t BUFFER_BITS = 64;
constexpr uint32_t REFILLED_BITS = 56;
// the main entries of an iteration that end in a step of another kind, which
// takes its symbol's code (perhaps longer than the lookup) and extra bits,
constexpr uint32_t MAIN_PART_BITS = (FAST_ENTRIES - 1) * LzDecoder::MAIN_LOOKUP_BITS +
                                    HuffmanTable::MAX_CODE_LENGTH + SHORT_DIST_BITS[7];
// a distance code with its high bits and a low-distance code,
constexpr uint32_t DISTANCE_PART_BITS =
    HuffmanTable::MAX_CODE_LENGTH + (DIST_SLOTS.bits[59] - 4) + HuffmanTable::MAX_CODE_LENGTH;
// a repeat-length code with its extra bits.
constexpr uint32_t REPEAT_LENGTH_PART_BITS = HuffmanTable::MAX_CODE_LENGTH + LENGTH_BITS[27];
static_assert(MAIN_PART_BITS <= REFILLED_BITS && DISTANCE_PART_BITS <= REFILLED_BITS &&
                  REPEAT_LENGTH_PART_BITS <= REFILLED_BITS,
              "one refill covers each part of a step");
// Any of them may come before the next iteration's first lookup.
static_assert(MAIN_PART_BITS <= BUFFER_BITS - LzDecoder::MAIN_LOOKUP_BITS &&
                  DISTANCE_PART_BITS <= BUFFER_BITS - LzDecoder::MAIN_LOOKUP_BITS &&
                  FAST_ENTRIES * LzDecoder::MAIN_LOOKUP_BITS <= BUFFER_BITS - LzDecoder::MAIN_LOOKUP_BITS,
              "the lookup before the refill reads input bits");
// A step starts at byte readLimit at the latest (RefillInput fails beyond
// it). A refill loads the 8 bytes from the first byte not in the buffer,
// which is at most 8 bytes ahead of the position, and the first part of a
// step comes before its second refill.
static_assert((MAIN_PART_BITS + 7) / 8 + 8 + 8 <= BitReader::BUFFER_SLACK,
              "the fast loop reads inside the buffer's slack");

constexpr uint32_t ExtraMask(uint32_t count) { return (1u << count) - 1; }

// entry: symbol << 4 | code length, from a HuffmanTable lookup or walk.
uint32_t MainStep(uint32_t entry) {
  uint32_t symbol = entry >> 4, codeLength = entry & 15;
  auto withExtraBits = [&](StepKind kind, uint32_t value, uint32_t extraCount) {
    return value << VALUE_SHIFT | kind << KIND_SHIFT | ExtraMask(extraCount) << MAIN_EXTRA_SHIFT |
           (codeLength + extraCount);
  };
  if (entry == 0) return LONG_MAIN_STEP;
  if (symbol < lz::SYM_END_OF_BLOCK) return FIRST_LITERAL_STEP | symbol << (LITERAL_SHIFT + 8) | symbol << LITERAL_SHIFT | codeLength;
  if (symbol >= lz::SYM_MATCH_FIRST) {
    uint32_t slot = symbol - lz::SYM_MATCH_FIRST;
    return withExtraBits(KIND_MATCH, LENGTH_BASE[slot] + 3, LENGTH_BITS[slot]);
  }
  if (symbol >= lz::SYM_SHORT_FIRST) {
    uint32_t slot = symbol - lz::SYM_SHORT_FIRST;
    return withExtraBits(KIND_SHORT_MATCH, SHORT_DIST_BASE[slot] + 1, SHORT_DIST_BITS[slot]);
  }
  if (symbol >= lz::SYM_REP_FIRST) return withExtraBits(KIND_REPEAT_MATCH, symbol - lz::SYM_REP_FIRST, 0);
  if (symbol == lz::SYM_LAST_MATCH) return withExtraBits(KIND_LAST_MATCH, 0, 0);
  return withExtraBits(symbol == lz::SYM_END_OF_BLOCK ? KIND_BLOCK_END : KIND_FILTER, 0, 0);
}

// The same for a pair of literals, from the entries of both.
uint32_t LiteralPairStep(uint32_t first, uint32_t second) {
  return 2u << LITERAL_COUNT_SHIFT | (second >> 4) << (LITERAL_SHIFT + 8) | (first >> 4) << LITERAL_SHIFT |
         ((first & 15) + (second & 15));
}

uint64_t DistStep(uint32_t entry) {
  if (entry == 0) return 0;
  uint32_t slot = entry >> 4, codeLength = entry & 15;
  uint32_t extraCount = DIST_SLOTS.bits[slot];
  uint32_t highShift = 0;
  // Slots above 9 take their low four bits from the low-distance code.
  if (slot > lz::LAST_PLAIN_DIST_SLOT) {
    extraCount -= 4;
    highShift = 4;
  }
  return static_cast<uint64_t>(DIST_SLOTS.base[slot] + 1) << DIST_BASE_SHIFT | highShift << DIST_HIGH_SHIFT |
         ExtraMask(extraCount) << DIST_EXTRA_SHIFT | (codeLength + extraCount);
}

uint32_t RepLenStep(uint32_t entry) {
  if (entry == 0) return 0;
  uint32_t k = entry >> 4, codeLength = entry & 15;
  return (LENGTH_BASE[k] + 2) << REP_LEN_BASE_SHIFT | ExtraMask(LENGTH_BITS[k]) << REP_LEN_EXTRA_SHIFT |
         (codeLength + LENGTH_BITS[k]);
}

// The extra bits of a step: the bits under `mask` at the end of the
// `consume` bits at the top of the bit buffer (consume is at least 1).
inline uint32_t ExtraBits(uint64_t bits, uint32_t consume, uint32_t mask) {
  return static_cast<uint32_t>(bits >> (64 - consume)) & mask;
}

// 16 bytes, all read before any is written (the ranges may overlap): one
// vector load and store.
inline void Copy16(uint8_t* d, const uint8_t* s) {
  uint8_t piece[16];
  __builtin_memcpy(piece, s, 16);
  __builtin_memcpy(d, piece, 16);
}

// A match copy may write up to COPY_OVERRUN bytes past the match's end; those
// are saved before and put back after, because a later match with a distance
// close to the window size may still read the old bytes there.
constexpr uint32_t COPY_OVERRUN = 16;
// The whole periods of 1 to 7 bytes that fit in eight bytes.
constexpr uint8_t PATTERN_STEP[8] = {0, 8, 8, 6, 8, 5, 6, 7};

// Copies a match byte by byte, wrapping both positions at the window's end.
// Returns the write position after the match, not wrapped.
__attribute__((noinline)) uint32_t CopyAcrossWindowEnd(uint8_t* window, uint32_t writePos, uint32_t length,
                                                       uint32_t distance) {
  uint32_t src = writePos - distance;
  uint32_t end = writePos + length;
  for (uint32_t pos = writePos; pos != end; pos++, src++)
    window[pos & WINDOW_MASK] = window[src & WINDOW_MASK];
  return end;
}

// Copies a match with the effect of a byte-by-byte copy: an overlapping copy
// repeats the bytes it has just written. Returns the write position after the
// match, not wrapped: a result at or past WINDOW_SIZE tells the caller that
// the position has to be wrapped before the next step.
inline uint32_t CopyInWindow(uint8_t* window, uint32_t writePos, uint32_t length, uint32_t distance) {
  uint32_t src = (writePos - distance) & WINDOW_MASK;
  uint32_t end = writePos + length;
  if (src + length + COPY_OVERRUN > WINDOW_SIZE || end + COPY_OVERRUN > WINDOW_SIZE)
    return CopyAcrossWindowEnd(window, writePos, length, distance);
  uint8_t* d = window + writePos;
  const uint8_t* s = window + src;
  uint8_t* const e = window + end;
  uint64_t saved0 = Load64(e), saved1 = Load64(e + 8);
  // How far the source is behind, within the window (a PPM distance may
  // exceed the window size); meaningless when the source is ahead.
  uint32_t behind = writePos - src;
  if (src >= writePos || behind >= 16 || behind >= length) {
    // Each piece reads only bytes that already hold their final values where
    // it writes bytes of the match: the source is at least a piece behind,
    // or the match fits in one piece and is no longer than the distance, or
    // the source lies ahead (reaching back across the window end, or the
    // whole window back) and is read before it is written.
    do {
      Copy16(d, s);
      d += 16;
      s += 16;
    } while (d < e);
  } else if (behind >= 8) {
    do {
      Store64(d, Load64(s));
      d += 8;
      s += 8;
    } while (d < e);
  } else {
    // A source 1 to 7 bytes behind repeats a pattern of that period. Eight
    // bytes of it are stored again and again, each time a whole number of
    // periods further on. The pattern is the period's bytes (read before
    // anything is written), repeated by doubling.
    uint32_t periodBits = behind * 8;
    uint64_t word = Load64(s) & ((uint64_t{1} << periodBits) - 1);
    word |= word << periodBits;
    if (periodBits < 32) word |= word << 2 * periodBits;
    if (periodBits < 16) word |= word << 4 * periodBits;
    uint32_t step = PATTERN_STEP[behind];
    do {
      Store64(d, word);
      d += step;
    } while (d < e);
  }
  Store64(e, saved0);
  Store64(e + 8, saved1);
  return end;
}

}  // namespace

LzDecoder::LzDecoder(UnpackIO* boundPipe)
    : window(static_cast<uint8_t*>(PageAllocate(WINDOW_SIZE))), pipe(boundPipe) {
  // Zero-filled, so that a match reaching before the first decoded byte
  // copies the same bytes on every run.
  if (window == nullptr) ReportOutOfMemory();
  BuildStepTables();
  ResetState(false);
}

LzDecoder::~LzDecoder() { PageRelease(window, WINDOW_SIZE); }

void LzDecoder::ResetState(bool solid) {
  input.bytePos = 0;
  input.bitPos = 0;
  readLimit = 0;
  safeLimit = 0;
  if (solid) return;
  tablesValid = false;
  for (uint32_t& distance : repDist) distance = 0;
  lastMatchDistance = 0;
  lastMatchLength = 0;
  FillBytes(prevLengths, 0, sizeof(prevLengths));
  writePos = 0;
  flushedPos = 0;
  ppmEscape = 2;
  filters.ResetFilters();
}

void LzDecoder::DecodeEntry(int version, bool solid, int64_t unpackedSize) {
  if (version != 29 && version != 36) return;
  output.StartEntry(unpackedSize);
  filters.StartEntry();
  ResetState(solid);
  if (!RefillInput()) return;
  if ((!solid || !tablesValid) && !ReadCodeTables()) return;
  for (;;) {
    Outcome outcome = Outcome::Stop;
    switch (blockMode) {
      case BlockMode::Lz:
        outcome = DecodeLzBlock();
        break;
      case BlockMode::Ppm:
        outcome = DecodePpmBlock();
        break;
    }
    if (outcome == Outcome::Overrun) return;
    if (outcome == Outcome::Stop) break;
  }
  Flush();
}

LzDecoder::Outcome LzDecoder::PrepareStep() {
  writePos &= WINDOW_MASK;
  if (input.bytePos > safeLimit && !RefillInput()) return Outcome::Stop;
  if (((flushedPos - writePos) & WINDOW_MASK) < FLUSH_MARGIN && flushedPos != writePos) {
    Flush();
    if (INPUT_DAMAGED(output.Overrun() || filters.StepsExhausted())) return Outcome::Overrun;
  }
  return Outcome::Continue;
}

uint32_t LzDecoder::FastOutputRoom() const {
  uint32_t free = flushedPos == writePos ? WINDOW_SIZE : (flushedPos - writePos) & WINDOW_MASK;
  // Less than the margin is left only while a pending filter block holds
  // back the write-out: then every step goes through the checks.
  uint32_t room = free > FLUSH_MARGIN + FAST_LITERALS_BEFORE_LAST_STEP
                      ? free - FLUSH_MARGIN - FAST_LITERALS_BEFORE_LAST_STEP
                      : 0;
  uint32_t windowRoom = writePos < WINDOW_SIZE - FAST_LITERALS_BEFORE_LAST_STEP
                            ? WINDOW_SIZE - FAST_LITERALS_BEFORE_LAST_STEP - writePos
                            : 0;
  return room < windowRoom ? room : windowRoom;
}

int32_t LzDecoder::FastInputEnd() const {
  int32_t end = ((safeLimit + 1) * 8 - static_cast<int32_t>(FAST_BITS_BEFORE_LAST_STEP) + 7) / 8;
  return end < 0 ? 0 : end;
}

LzDecoder::Outcome LzDecoder::DecodeLzBlock() {
  // The state that every step uses lives in locals, so that it can stay in
  // registers: every byte stored into the window could alias a member as far
  // as the compiler knows, so members would be reloaded after each store.
  // The state of matches only (repeat distances, last match, low distances)
  // stays in the members. The locals are saved before anything else can see
  // them.
  uint8_t* const win = window;
  const uint8_t* const in = input.buffer;
  // The write position as a pointer into the window; it reaches the window's
  // end at most, where the next step's checks wrap it.
  uint8_t* out = win;
  // The input: `bits` holds the next `count` bits, left-aligned (below them
  // are the first bits of the byte at `next`, or zeros); `next` is the first
  // byte not yet shifted in. The input position is 8 * (next - in) - count.
  const uint8_t* next = in;
  uint64_t bits = 0;
  uint32_t count = 0;
  auto refill = [&]() INLINE_ALWAYS {
    bits |= Load64BigEndian(next) >> count;
    next += (63 - count) >> 3;
    count |= REFILLED_BITS;
  };
  auto consume = [&](uint32_t n) INLINE_ALWAYS {
    bits <<= n;
    count -= n;
  };
  auto save = [&]() INLINE_ALWAYS {
    uint32_t position = static_cast<uint32_t>(next - in) * 8 - count;
    writePos = static_cast<uint32_t>(out - win) & WINDOW_MASK;
    input.bytePos = static_cast<int32_t>(position >> 3);
    input.bitPos = static_cast<int>(position & 7);
  };
  auto load = [&]() INLINE_ALWAYS {
    out = win + writePos;
    next = in + input.bytePos;
    bits = 0;
    count = 0;
    refill();
    consume(static_cast<uint32_t>(input.bitPos));
  };
  auto startMatch = [&](uint32_t distance, uint32_t length) INLINE_ALWAYS {
    repDist[3] = repDist[2];
    repDist[2] = repDist[1];
    repDist[1] = repDist[0];
    repDist[0] = distance;
    lastMatchDistance = distance;
    lastMatchLength = length;
  };
  // One or two literals. Both bytes are stored; a single literal is stored
  // twice at the same place.
  auto putLiterals = [&](uint32_t entry) INLINE_ALWAYS {
    // The count is the entry's low byte: bits 6 and 7 are clear in literals.
    bits <<= entry & MAIN_CONSUME_MASK;
    count -= static_cast<uint8_t>(entry);
    uint32_t n = entry >> LITERAL_COUNT_SHIFT;
    out[0] = static_cast<uint8_t>(entry >> LITERAL_SHIFT);
    out[n - 1] = static_cast<uint8_t>(entry >> (LITERAL_SHIFT + 8));
    out += n;
  };
  // The fast loop may start an iteration without the per-step checks while
  // out < outEnd and next < nextEnd. Those limits keep every check of the
  // reference passing before each step the iteration takes: no wrap due,
  // more than FLUSH_MARGIN bytes free, and an input position at most
  // safeLimit. The initial values force the checks.
  uint8_t* outEnd = win;
  const uint8_t* nextEnd = in;
  load();
  for (;;) {
    uint32_t entry;
    // The fast loop: up to FAST_ENTRIES main entries an iteration, up to six
    // literals, or up to five and then a step of another kind, which leaves
    // the loop.
    while (__builtin_expect(out < outEnd && next < nextEnd, 1)) {
      // The buffer is refilled after the lookup, so that the lookup need not
      // wait for the refill (which waits for the previous step's length).
      entry = mainSteps[bits >> (64 - MAIN_LOOKUP_BITS)];
      refill();
      static_assert(FAST_ENTRIES == 3, "the entries taken here");
      if (entry < FIRST_LITERAL_STEP) goto otherStep;
      putLiterals(entry);
      entry = mainSteps[bits >> (64 - MAIN_LOOKUP_BITS)];
      if (entry < FIRST_LITERAL_STEP) goto otherStep;
      putLiterals(entry);
      entry = mainSteps[bits >> (64 - MAIN_LOOKUP_BITS)];
      if (entry < FIRST_LITERAL_STEP) goto otherStep;
      putLiterals(entry);
    }
    {
      // The careful step, taken alone whenever a limit is reached: near the
      // window's end, near the input's end, and near the unwritten bytes
      // (also on every step while a pending filter block holds back the
      // write-out). It runs every check, sets the limits anew, and decodes one
      // symbol only: it may be at the window's last byte, or need the checks
      // again after one literal. The wrap is due before the step, and save()
      // does it.
      save();
      Outcome outcome = PrepareStep();
      if (outcome != Outcome::Continue) return outcome;
      load();
      outEnd = out + FastOutputRoom();
      nextEnd = in + FastInputEnd();
      entry = MainStep(mainTable.DecodeField(static_cast<uint32_t>(bits >> 48)));
      if (entry >= FIRST_LITERAL_STEP) {
        consume(entry & MAIN_CONSUME_MASK);
        *out++ = static_cast<uint8_t>(entry >> LITERAL_SHIFT);
        continue;
      }
    }

  otherStep:
    // A match, a repeat code, or a control symbol: the same in both loops.
    if (entry == LONG_MAIN_STEP) {
      entry = MainStep(mainTable.DecodeLongCode(static_cast<uint32_t>(bits >> 48)));
      if (entry >= FIRST_LITERAL_STEP) {
        consume(entry & MAIN_CONSUME_MASK);
        *out++ = static_cast<uint8_t>(entry >> LITERAL_SHIFT);
        continue;
      }
    }

    uint32_t kind = (entry >> KIND_SHIFT) & 7;
    uint32_t value = (entry >> VALUE_SHIFT) & VALUE_MASK;
    uint32_t extra = ExtraBits(bits, entry & MAIN_CONSUME_MASK, (entry >> MAIN_EXTRA_SHIFT) & MAIN_EXTRA_MASK);
    consume(entry & MAIN_CONSUME_MASK);
    uint32_t length, distance;
    if (kind == KIND_MATCH) {
      length = value + extra;
      refill();
      uint64_t step = distSteps[bits >> (64 - DIST_LOOKUP_BITS)];
      if (step == 0) step = DistStep(distTable.DecodeLongCode(static_cast<uint32_t>(bits >> 48)));
      // The extra bits are the high bits when a low-distance code follows.
      uint32_t stepConsume = static_cast<uint8_t>(step);
      uint32_t highShift = static_cast<uint8_t>(step >> DIST_HIGH_SHIFT);
      uint32_t high = ExtraBits(bits, stepConsume, static_cast<uint16_t>(step >> DIST_EXTRA_SHIFT));
      distance = static_cast<uint32_t>(step >> DIST_BASE_SHIFT) + (high << highShift);
      consume(stepConsume);
      if (highShift != 0) {
        // Slots above 9: the low four bits are the last ones again while
        // the repeat count lasts, else a low-distance symbol, where 16
        // starts a repeat.
        if (lowDistRepeat > 0) {
          lowDistRepeat--;
          distance += lastLowDist;
        } else {
          uint32_t low = lowDistTable.lookup[bits >> (64 - SMALL_LOOKUP_BITS)];
          if (low == 0) low = lowDistTable.DecodeLongCode(static_cast<uint32_t>(bits >> 48));
          consume(low & 15);
          low >>= 4;
          if (low == lz::LOW_DIST_REPEAT) {
            lowDistRepeat = lz::LOW_DIST_REPEAT_COUNT - 1;
            distance += lastLowDist;
          } else {
            distance += low;
            lastLowDist = low;
          }
        }
      }
      // One more at distances of 0x2000 and on, two at 0x40000 and on.
      length += static_cast<uint32_t>(distance >= lz::LONG_DIST_1) + static_cast<uint32_t>(distance >= lz::LONG_DIST_2);
      startMatch(distance, length);
    } else if (kind == KIND_SHORT_MATCH) {
      distance = value + extra;
      length = 2;
      startMatch(distance, length);
    } else if (kind == KIND_REPEAT_MATCH) {
      // The distance moves to the front, those before it one place back;
      // selected rather than looped, as the index follows the data.
      distance = repDist[value & 3];
      repDist[3] = value >= 3 ? repDist[2] : repDist[3];
      repDist[2] = value >= 2 ? repDist[1] : repDist[2];
      repDist[1] = value >= 1 ? repDist[0] : repDist[1];
      repDist[0] = distance;
      refill();
      uint32_t step = repLenSteps[bits >> (64 - SMALL_LOOKUP_BITS)];
      if (step == 0) step = RepLenStep(repLenTable.DecodeLongCode(static_cast<uint32_t>(bits >> 48)));
      length = (step >> REP_LEN_BASE_SHIFT) +
               ExtraBits(bits, step & REP_LEN_CONSUME_MASK, (step >> REP_LEN_EXTRA_SHIFT) & REP_LEN_EXTRA_MASK);
      consume(step & REP_LEN_CONSUME_MASK);
      lastMatchDistance = distance;
      lastMatchLength = length;
    } else if (kind == KIND_LAST_MATCH) {
      // Copies nothing before the first match.
      length = lastMatchLength;
      distance = lastMatchDistance;
    } else {
      // The end of a block and filter definitions leave the fast state to
      // the bit reader.
      save();
      if (kind == KIND_BLOCK_END) {
        if (!ReadBlockEnd()) return Outcome::Stop;
        if (blockMode != BlockMode::Lz) return Outcome::ModeChanged;
      } else if (!ReadFilterFromLz()) {
        return Outcome::Stop;
      }
      load();
      outEnd = win;
      continue;
    }
    uint32_t end = CopyInWindow(win, static_cast<uint32_t>(out - win), length, distance);
    if (end >= WINDOW_SIZE) {
      // The match wrapped: the checks wrap the position before the next step.
      end &= WINDOW_MASK;
      outEnd = win;
    }
    out = win + end;
  }
}

bool LzDecoder::ReadBlockEnd() {
  uint32_t field = input.PeekBits();
  if ((field & 0x8000) != 0) {
    input.SkipBits(1);
    tablesValid = false;
    return ReadCodeTables();
  }
  input.SkipBits(2);
  tablesValid = (field & 0x4000) == 0;
  return false;
}

bool LzDecoder::ReadCodeTables() {
  if (input.bytePos > readLimit - HEADER_INPUT_MARGIN && !RefillInput()) return false;
  input.AlignToByte();
  uint32_t field = input.PeekBits();
  if ((field & 0x8000) != 0) {
    blockMode = BlockMode::Ppm;
    return StartPpmBlock();
  }
  blockMode = BlockMode::Lz;
  lastLowDist = 0;
  lowDistRepeat = 0;
  if ((field & 0x4000) == 0) FillBytes(prevLengths, 0, sizeof(prevLengths));
  input.SkipBits(2);

  uint8_t codeLengths[lz::LENGTH_CODE_SYMBOLS];
  for (int i = 0; i < lz::LENGTH_CODE_SYMBOLS;) {
    uint32_t n = input.PeekBits() >> 12;
    input.SkipBits(4);
    if (n != 15) {
      codeLengths[i++] = static_cast<uint8_t>(n);
      continue;
    }
    uint32_t zeros = input.PeekBits() >> 12;
    input.SkipBits(4);
    if (zeros == 0) {
      codeLengths[i++] = 15;
      continue;
    }
    for (zeros += 2; zeros > 0 && i < lz::LENGTH_CODE_SYMBOLS; zeros--) codeLengths[i++] = 0;
  }
  lengthsTable.BuildFromLengths(codeLengths, lz::LENGTH_CODE_SYMBOLS);

  uint8_t lengths[lz::TABLE_SYMBOLS];
  for (int i = 0; i < lz::TABLE_SYMBOLS;) {
    if (input.bytePos > readLimit - LENGTH_INPUT_MARGIN && !RefillInput()) return false;
    uint32_t code = lengthsTable.DecodeSymbol(input);
    if (code < 16) {
      lengths[i] = static_cast<uint8_t>((code + prevLengths[i]) & 15);
      i++;
      continue;
    }
    uint32_t count;
    if (code == 16 || code == 18) {
      count = (input.PeekBits() >> 13) + 3;
      input.SkipBits(3);
    } else {
      count = (input.PeekBits() >> 9) + 11;
      input.SkipBits(7);
    }
    // A repeat before the first length has nothing to repeat: it repeats 0.
    uint8_t value = code < 18 && i > 0 ? lengths[i - 1] : 0;
    for (; count > 0 && i < lz::TABLE_SYMBOLS; count--) lengths[i++] = value;
  }
  tablesValid = true;
  if (INPUT_DAMAGED(input.bytePos > readLimit)) return false;
  mainTable.BuildFromLengths(lengths, lz::MAIN_SYMBOLS);
  distTable.BuildFromLengths(lengths + lz::DIST_OFFSET, lz::DIST_SYMBOLS);
  lowDistTable.BuildFromLengths(lengths + lz::LOW_DIST_OFFSET, lz::LOW_DIST_SYMBOLS);
  repLenTable.BuildFromLengths(lengths + lz::REP_LEN_OFFSET, lz::REP_LEN_SYMBOLS);
  BuildStepTables();
  CopyBytes(prevLengths, lengths, sizeof(prevLengths));
  return true;
}

void LzDecoder::BuildStepTables() {
  constexpr uint32_t MAIN_LOOKUP_SIZE = 1u << MAIN_LOOKUP_BITS;
  // A literal whose code leaves room in the prefix for a whole second literal
  // code makes a pair: the rest of the prefix, padded with zeros, shows which
  // code starts there, and it fits when it is no longer than the rest. What
  // the rest gives depends only on the length of the first code, so it is
  // worked out once per length: the pair step without its first literal, or
  // 0 where no second literal fits.
  uint32_t pairRests[MAIN_LOOKUP_SIZE / 2];
  uint32_t restsLength = 0;
  // The lookup holds each code as an aligned run of entries, codes longer
  // than the lookup (entries of 0) at the end.
  uint32_t prefix = 0;
  while (prefix < MAIN_LOOKUP_SIZE) {
    uint32_t first = mainTable.lookup[prefix];
    if (first == 0) break;
    uint32_t firstLength = first & 15;
    uint32_t restBits = MAIN_LOOKUP_BITS - firstLength;
    uint32_t* run = mainSteps + prefix;
    uint32_t runSize = 1u << restBits;
    uint32_t single = MainStep(first);
    prefix += runSize;
    if (single < FIRST_LITERAL_STEP || restBits == 0) {
      for (uint32_t rest = 0; rest < runSize; rest++) run[rest] = single;
      continue;
    }
    if (restsLength != firstLength) {
      restsLength = firstLength;
      for (uint32_t rest = 0; rest < runSize; rest++) {
        uint32_t second = mainTable.lookup[rest << firstLength];
        bool fits = second != 0 && (second >> 4) < 256 && (second & 15) <= restBits;
        pairRests[rest] = fits ? LiteralPairStep(0, second) + firstLength : 0;
      }
    }
    uint32_t firstLiteral = (first >> 4) << LITERAL_SHIFT;
    for (uint32_t rest = 0; rest < runSize; rest++)
      run[rest] = pairRests[rest] != 0 ? pairRests[rest] | firstLiteral : single;
  }
  for (; prefix < MAIN_LOOKUP_SIZE; prefix++) mainSteps[prefix] = LONG_MAIN_STEP;
  // Neighbouring prefixes mostly share their code, whose step is derived once.
  uint32_t code = ~0u;
  uint64_t distStep = 0;
  for (uint32_t prefix = 0; prefix < (1u << DIST_LOOKUP_BITS); prefix++) {
    if (distTable.lookup[prefix] != code) {
      code = distTable.lookup[prefix];
      distStep = DistStep(code);
    }
    distSteps[prefix] = distStep;
  }
  for (uint32_t prefix = 0; prefix < (1u << SMALL_LOOKUP_BITS); prefix++)
    repLenSteps[prefix] = RepLenStep(repLenTable.lookup[prefix]);
}

bool LzDecoder::RefillInput() {
  int32_t keep = readLimit - input.bytePos;
  if (INPUT_DAMAGED(keep < 0)) return false;
  if (input.bytePos > REFILL_MOVE_POSITION) {
    if (keep > 0) CopyBytes(input.buffer, input.buffer + input.bytePos, static_cast<size_t>(keep));
    input.bytePos = 0;
    readLimit = keep;
  }
  int n = pipe->ReadPacked(input.buffer + readLimit, (BitReader::BUFFER_SIZE - readLimit) & ~15);
  if (n > 0) readLimit += n;
  safeLimit = readLimit - INPUT_MARGIN;
  return n >= 0;
}

void LzDecoder::Flush() {
  if (filters.HasPending()) {
    flushedPos = filters.FlushWithFilters(output, flushedPos, writePos);
    return;
  }
  output.WriteArea(flushedPos, writePos);
  flushedPos = writePos;
}

bool LzDecoder::ReadFilterFromLz() {
  uint32_t flags = input.PeekBits() >> 8;
  input.SkipBits(8);
  uint32_t length = (flags & 7) + 1;
  if (length == 7) {
    length = (input.PeekBits() >> 8) + 7;
    input.SkipBits(8);
  } else if (length == 8) {
    length = input.PeekBits();
    input.SkipBits(16);
  }
  filters.body.Resize(length);
  uint8_t* body = filters.body.Data();
  for (uint32_t i = 0; i < length; i++) {
    if (input.bytePos >= readLimit - 1 && !RefillInput() && i < length - 1) return false;
    body[i] = static_cast<uint8_t>(input.PeekBits() >> 8);
    input.SkipBits(8);
  }
  return filters.DefineFilter(flags, body, length, writePos, flushedPos);
}

bool LzDecoder::StartPpmBlock() {
  ppmUsed = true;
  return ppm.StartBlock(ppmCoder, &ppmEscape);
}

// One byte from the model per step. The escape byte introduces a code: 0 a
// new block header, 2 the end of the entry, 3 a filter definition, 4 a match
// (three distance bytes, most significant first, and a length byte), 5 a run
// of the last byte; anything else makes the escape byte a literal.
LzDecoder::Outcome LzDecoder::DecodePpmBlock() {
  for (;;) {
    Outcome prepared = PrepareStep();
    if (prepared != Outcome::Continue) return prepared;
    int c = ppm.DecodeByte(ppmCoder);
    if (INPUT_DAMAGED(c < 0)) return Outcome::Stop;
    if (c != ppmEscape) {
      window[writePos++] = static_cast<uint8_t>(c);
      continue;
    }
    switch (ppm.DecodeByte(ppmCoder)) {
      case 0:
        if (!ReadCodeTables()) return Outcome::Stop;
        if (blockMode != BlockMode::Ppm) return Outcome::ModeChanged;
        break;
      case 2:
      case -1:
        return Outcome::Stop;
      case 3:
        if (!ReadFilterFromPpm()) return Outcome::Stop;
        break;
      case 4: {
        uint32_t distance = 0;
        for (int i = 0; i < 3; i++) {
          int b = ppm.DecodeByte(ppmCoder);
          if (INPUT_DAMAGED(b < 0)) return Outcome::Stop;
          distance = distance << 8 | static_cast<uint32_t>(b);
        }
        int length = ppm.DecodeByte(ppmCoder);
        if (INPUT_DAMAGED(length < 0)) return Outcome::Stop;
        writePos = CopyInWindow(window, writePos, static_cast<uint32_t>(length) + 32, distance + 2) & WINDOW_MASK;
        break;
      }
      case 5: {
        int length = ppm.DecodeByte(ppmCoder);
        if (INPUT_DAMAGED(length < 0)) return Outcome::Stop;
        writePos = CopyInWindow(window, writePos, static_cast<uint32_t>(length) + 4, 1) & WINDOW_MASK;
        break;
      }
      default:
        window[writePos++] = static_cast<uint8_t>(ppmEscape);
        break;
    }
  }
}

// A filter definition as ReadFilterFromLz reads it, the elements being model
// bytes; a 16-bit body length comes high byte first.
bool LzDecoder::ReadFilterFromPpm() {
  int flags = ppm.DecodeByte(ppmCoder);
  if (INPUT_DAMAGED(flags < 0)) return false;
  uint32_t length = (static_cast<uint32_t>(flags) & 7) + 1;
  if (length == 7) {
    int b = ppm.DecodeByte(ppmCoder);
    if (INPUT_DAMAGED(b < 0)) return false;
    length = static_cast<uint32_t>(b) + 7;
  } else if (length == 8) {
    int high = ppm.DecodeByte(ppmCoder);
    int low = ppm.DecodeByte(ppmCoder);
    if (INPUT_DAMAGED(high < 0 || low < 0)) return false;
    length = static_cast<uint32_t>(high) << 8 | static_cast<uint32_t>(low);
  }
  filters.body.Resize(length);
  uint8_t* body = filters.body.Data();
  for (uint32_t i = 0; i < length; i++) {
    int b = ppm.DecodeByte(ppmCoder);
    if (INPUT_DAMAGED(b < 0)) return false;
    body[i] = static_cast<uint8_t>(b);
  }
  return filters.DefineFilter(static_cast<uint32_t>(flags), body, length, writePos, flushedPos);
}

// Before each byte the input is refilled once the position passes
// PPM_REFILL_POSITION; nothing else checks it against the valid bytes (the
// steps do, between bytes), but past the buffer's slack, which only a stream
// that has run out of data reaches, the model reads zeros in place.
uint8_t LzDecoder::NextPpmByte() {
  if (input.bytePos > PPM_REFILL_POSITION) RefillInput();
  if (INPUT_DAMAGED(input.bytePos >= BitReader::BUFFER_SIZE + BitReader::BUFFER_SLACK)) return 0;
  return input.buffer[input.bytePos++];
}
