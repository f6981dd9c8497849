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
//   its valid bytes reads the same stale bytes. Speed comes from how the buffer
//   is read: the hot loop keeps the position in a register as a bit count,
//   with a 64-bit buffer of the bits from there on. Consuming bits shifts
//   them out, so the next symbol is at hand without a memory access; the
//   buffer is reloaded with one 8-byte read when too few bits are left for
//   the next part of a step (a symbol with its length bits, or a whole
//   distance).
// - Symbols are decoded through the first-level lookup of HuffmanTable.
// - The per-step checks of the reference (wrap the write position, refill the
//   input, flush a nearly full window) are folded into two comparisons against
//   limits computed from the format's worst cases: as long as the input
//   position and the write position stay below them, every check would pass,
//   so the fast loop skips them and falls back to the full checks only when a
//   limit is reached.
// - Matches whose source and destination ranges do not wrap are copied in
//   words: in 8-byte pieces when the source is at least eight bytes behind or
//   lies ahead, as a repeated 8-byte pattern when it is closer behind. The
//   copy never writes a byte past the end of the match (no overshoot, as fast
//   decoders of other formats allow themselves), because a later match with
//   a distance close to the window size may still read the old byte there.
// Rejections of damaged input are all marked INPUT_DAMAGED.
#include "unpack/lz_decoder.h"

#include "support/memory.h"

namespace {

constexpr uint32_t LENGTH_BASE[28] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  10,  12,  14,  16,  20,
                                      24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224};
constexpr uint8_t LENGTH_BITS[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                     2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
constexpr uint8_t DIST_GROUP_COUNTS[19] = {4, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 14, 0, 12};
constexpr uint32_t SHORT_DIST_BASE[8] = {0, 4, 8, 16, 32, 64, 128, 192};
constexpr uint8_t SHORT_DIST_BITS[8] = {2, 2, 3, 4, 5, 6, 6, 6};

struct DistTables {
  uint32_t base[LzDecoder::DIST_SYMBOLS];
  uint8_t bits[LzDecoder::DIST_SYMBOLS];
};

// Slots with b extra bits come in groups of DIST_GROUP_COUNTS[b]; each slot
// starts where the previous one's range ended.
constexpr DistTables BuildDistTables() {
  DistTables tables{};
  uint32_t base = 0;
  int slot = 0;
  for (int b = 0; b < 19; b++)
    for (int i = 0; i < DIST_GROUP_COUNTS[b]; i++) {
      tables.base[slot] = base;
      tables.bits[slot] = static_cast<uint8_t>(b);
      base += 1u << b;
      slot++;
    }
  return tables;
}
constexpr DistTables DIST = BuildDistTables();
static_assert(DIST.base[59] + (1u << DIST.bits[59]) == LzDecoder::WINDOW_SIZE,
              "every distance lies inside the window");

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

// Input bits, at most, that the parts of a step take from one load: a main or
// repeat-length symbol with its length bits; a distance symbol with its high
// bits and a low-distance symbol; the bits of a short distance. A load of
// LOAD_BYTES from a position with up to 7 bits consumed must cover each part.
// Every step starts at most at readLimit (a refill failing otherwise), and no
// load starts later than a step's first two parts.
constexpr int LOAD_BYTES = 8;
constexpr uint32_t LOAD_BITS = LOAD_BYTES * 8 - 7;
constexpr uint32_t SYMBOL_AND_LENGTH_BITS = HuffmanTable::MAX_CODE_LENGTH + LENGTH_BITS[27];
constexpr uint32_t DISTANCE_BITS =
    HuffmanTable::MAX_CODE_LENGTH + (DIST.bits[59] - 4) + HuffmanTable::MAX_CODE_LENGTH;
constexpr uint32_t SHORT_DISTANCE_BITS = SHORT_DIST_BITS[7];
static_assert(SYMBOL_AND_LENGTH_BITS <= LOAD_BITS && DISTANCE_BITS <= LOAD_BITS,
              "one load covers each part of a step");
static_assert((7 + SYMBOL_AND_LENGTH_BITS) / 8 + LOAD_BYTES <= BitReader::BUFFER_SLACK,
              "the fast loop reads inside the buffer's slack");

inline uint64_t LoadBits(const uint8_t* buffer, uint32_t bitPosition) {
  const uint8_t* p = buffer + (bitPosition >> 3);
  uint64_t v = static_cast<uint64_t>(p[0]) << 56 | static_cast<uint64_t>(p[1]) << 48 |
               static_cast<uint64_t>(p[2]) << 40 | static_cast<uint64_t>(p[3]) << 32 |
               static_cast<uint64_t>(p[4]) << 24 | static_cast<uint64_t>(p[5]) << 16 |
               static_cast<uint64_t>(p[6]) << 8 | static_cast<uint64_t>(p[7]);
  return v << (bitPosition & 7);
}

inline uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  __builtin_memcpy(&v, p, 8);
  return v;
}
inline void Store64(uint8_t* p, uint64_t v) { __builtin_memcpy(p, &v, 8); }
inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  __builtin_memcpy(&v, p, 4);
  return v;
}
inline void Store32(uint8_t* p, uint32_t v) { __builtin_memcpy(p, &v, 4); }
inline uint16_t Load16(const uint8_t* p) {
  uint16_t v;
  __builtin_memcpy(&v, p, 2);
  return v;
}
inline void Store16(uint8_t* p, uint16_t v) { __builtin_memcpy(p, &v, 2); }

// Copies a match with the effect of a byte-by-byte copy: an overlapping copy
// repeats the bytes it has just written. Never writes outside the match: a
// later match with a distance close to the window size may still read the
// old byte just past it. Returns the write position after the match, not
// wrapped: a result at or past WINDOW_SIZE tells the caller that the position
// has to be wrapped before the next step.
inline uint32_t CopyInWindow(uint8_t* window, uint32_t writePos, uint32_t length, uint32_t distance) {
  uint32_t src = (writePos - distance) & LzDecoder::WINDOW_MASK;
  uint32_t end = writePos + length;
  if (src + length > LzDecoder::WINDOW_SIZE || end > LzDecoder::WINDOW_SIZE) {
    for (uint32_t pos = writePos; pos != end; pos++, src++)
      window[pos & LzDecoder::WINDOW_MASK] = window[src & LzDecoder::WINDOW_MASK];
    return end;
  }
  uint8_t* d = window + writePos;
  const uint8_t* s = window + src;
  if (src + 8 <= writePos) {
    // The source is at least eight bytes behind: a piece read after earlier
    // pieces were written reads only bytes that already hold their final
    // values, so pieces may overlap each other, and the last one ends exactly
    // at the end of the match.
    if (length >= 8) {
      for (uint32_t done = 8; done < length; done += 8, d += 8, s += 8) Store64(d, Load64(s));
      Store64(window + end - 8, Load64(window + src + length - 8));
    } else if (length >= 4) {
      uint32_t head = Load32(s), tail = Load32(s + length - 4);
      Store32(d, head);
      Store32(d + length - 4, tail);
    } else if (length >= 2) {
      uint16_t head = Load16(s), tail = Load16(s + length - 2);
      Store16(d, head);
      Store16(d + length - 2, tail);
    } else if (length == 1) {
      *d = *s;
    }
  } else if (src > writePos) {
    // The source is ahead (it reaches back across the window end): it is
    // never overwritten before it is read, as long as each piece is read
    // before it is written.
    for (; length >= 8; length -= 8, d += 8, s += 8) Store64(d, Load64(s));
    for (; length > 0; length--) *d++ = *s++;
  } else if (src < writePos) {
    // A source 1 to 7 bytes behind repeats a pattern of that period. Eight
    // bytes of it are stored again and again, each time a whole number of
    // periods further on; the last bytes are copied one by one.
    uint32_t period = writePos - src;
    uint8_t pattern[8];
    for (uint32_t i = 0; i < 8; i++) pattern[i] = s[i % period];
    uint32_t step = 8 - 8 % period;
    uint64_t word = Load64(pattern);
    uint32_t done = 0;
    for (; length - done >= 8; done += step) Store64(d + done, word);
    for (; done < length; done++) d[done] = s[done];
  } else {
    for (; length > 0; length--) *d++ = *s++;
  }
  return end;
}

}  // namespace

LzDecoder::LzDecoder(UnpackIO* boundPipe)
    : pipe(boundPipe),
      ppmEscape(2),
      tablesValid(false),
      lastMatchDistance(0),
      lastMatchLength(0),
      writePos(0),
      flushedPos(0),
      readLimit(0),
      safeLimit(0),
      blockMode(BlockMode::Lz),
      outputLimit(0),
      outputDone(0),
      lastLowDist(0),
      lowDistRepeat(0) {
  // Cleared once, so that a match reaching before the first decoded byte
  // copies the same bytes on every run.
  window = static_cast<uint8_t*>(HeapAllocateOrExit(WINDOW_SIZE));
  FillBytes(window, 0, WINDOW_SIZE);
  ResetState(false);
}

LzDecoder::~LzDecoder() { HeapRelease(window); }

void LzDecoder::ResetState(bool solid) {
  input.bytePos = 0;
  input.bitPos = 0;
  readLimit = 0;
  safeLimit = 0;
  outputDone = 0;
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

void LzDecoder::DecodeEntry(int version, bool solid) {
  if (version != 29 && version != 36) return;
  ResetState(solid);
  if (!RefillInput()) return;
  if ((!solid || !tablesValid) && !ReadCodeTables()) return;
  for (;;) {
    Outcome outcome = blockMode == BlockMode::Lz ? DecodeLzBlock() : Outcome::Stop;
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
    if (INPUT_DAMAGED(outputDone > outputLimit)) return Outcome::Overrun;
  }
  return Outcome::Continue;
}

LzDecoder::Outcome LzDecoder::DecodeLzBlock() {
  // The hot state lives in locals: every byte stored into the window could
  // alias a member as far as the compiler knows, so members would be reloaded
  // after each store. They are saved before anything else can see them.
  uint8_t* const win = window;
  const uint8_t* const in = input.buffer;
  uint32_t wp = writePos;
  uint32_t bitPosition = static_cast<uint32_t>(input.bytePos) * 8 + static_cast<uint32_t>(input.bitPos);
  // Pairs in 64-bit words (low half first): repeat distances 0 and 1, 2 and
  // 3, and the last match's distance and length. Updated as single scalars,
  // they are not packed into vector registers by the compiler, which would
  // rebuild those on every step, literals included.
  uint64_t rep01 = repDist[0] | static_cast<uint64_t>(repDist[1]) << 32;
  uint64_t rep23 = repDist[2] | static_cast<uint64_t>(repDist[3]) << 32;
  uint64_t lastMatch = lastMatchDistance | static_cast<uint64_t>(lastMatchLength) << 32;
  uint32_t lowDist = lastLowDist;
  int lowRepeat = lowDistRepeat;
  auto save = [&] {
    writePos = wp & WINDOW_MASK;
    input.bytePos = static_cast<int32_t>(bitPosition >> 3);
    input.bitPos = static_cast<int>(bitPosition & 7);
    repDist[0] = static_cast<uint32_t>(rep01);
    repDist[1] = static_cast<uint32_t>(rep01 >> 32);
    repDist[2] = static_cast<uint32_t>(rep23);
    repDist[3] = static_cast<uint32_t>(rep23 >> 32);
    lastMatchDistance = static_cast<uint32_t>(lastMatch);
    lastMatchLength = static_cast<uint32_t>(lastMatch >> 32);
    lastLowDist = lowDist;
    lowDistRepeat = lowRepeat;
  };
  auto load = [&] {
    wp = writePos;
    bitPosition = static_cast<uint32_t>(input.bytePos) * 8 + static_cast<uint32_t>(input.bitPos);
    lowDist = lastLowDist;
    lowRepeat = lowDistRepeat;
  };
  // A step may start without the per-step checks while wp < writeEnd (no
  // wrap due, at least FLUSH_MARGIN bytes free) and bitPosition < inputEnd
  // (the byte position is at most safeLimit). 0 forces the checks.
  uint32_t writeEnd = 0;
  uint32_t inputEnd = 0;
  // The input bits from bitPosition on, left-aligned; `avail` of them are
  // valid. Consuming shifts them out, so the next symbol is at hand without a
  // memory access; they are reloaded from the buffer when too few are left
  // for the next part of a step, and after anything that may have refilled
  // the buffer.
  uint64_t bits = 0;
  uint32_t avail = 0;
  auto consume = [&](uint32_t n) {
    bits <<= n;
    avail -= n;
    bitPosition += n;
  };
  auto ensure = [&](uint32_t n) {
    if (avail < n) {
      bits = LoadBits(in, bitPosition);
      avail = LOAD_BYTES * 8 - (bitPosition & 7);
    }
  };
  for (;;) {
    if (wp >= writeEnd || bitPosition >= inputEnd) {
      // The wrap is due before the step, and save() does it.
      save();
      Outcome outcome = PrepareStep();
      if (outcome != Outcome::Continue) return outcome;
      load();
      avail = 0;
      uint32_t free = flushedPos == wp ? WINDOW_SIZE : (flushedPos - wp) & WINDOW_MASK;
      // Less than the margin is left only while a pending filter block holds
      // back the write-out: then every step goes through the checks.
      uint32_t room = free >= FLUSH_MARGIN ? free - FLUSH_MARGIN + 1 : 0;
      writeEnd = room < WINDOW_SIZE - wp ? wp + room : WINDOW_SIZE;
      inputEnd = safeLimit < 0 ? 0 : static_cast<uint32_t>(safeLimit + 1) * 8;
    }

    ensure(SYMBOL_AND_LENGTH_BITS);
    uint32_t entry = mainTable.DecodeField(static_cast<uint32_t>(bits >> 48));
    uint32_t symbol = entry >> 4;
    consume(entry & 15);

    if (symbol < 256) {
      win[wp++] = static_cast<uint8_t>(symbol);
      continue;
    }

    if (symbol >= 271) {
      uint32_t k = symbol - 271;
      uint32_t length = LENGTH_BASE[k] + 3;
      if (LENGTH_BITS[k] != 0) {
        length += static_cast<uint32_t>(bits >> (64 - LENGTH_BITS[k]));
        consume(LENGTH_BITS[k]);
      }
      ensure(DISTANCE_BITS);
      entry = distTable.DecodeField(static_cast<uint32_t>(bits >> 48));
      uint32_t slot = entry >> 4;
      consume(entry & 15);
      uint32_t distance = DIST.base[slot] + 1;
      uint32_t extraBits = DIST.bits[slot];
      if (slot <= 9) {
        if (extraBits != 0) {
          distance += static_cast<uint32_t>(bits >> (64 - extraBits));
          consume(extraBits);
        }
      } else {
        if (extraBits > 4) {
          uint32_t highBits = extraBits - 4;
          distance += static_cast<uint32_t>(bits >> (64 - highBits)) << 4;
          consume(highBits);
        }
        if (lowRepeat > 0) {
          lowRepeat--;
          distance += lowDist;
        } else {
          entry = lowDistTable.DecodeField(static_cast<uint32_t>(bits >> 48));
          consume(entry & 15);
          uint32_t low = entry >> 4;
          if (low == 16) {
            lowRepeat = 15;
            distance += lowDist;
          } else {
            distance += low;
            lowDist = low;
          }
        }
      }
      if (distance >= 0x2000) {
        length++;
        if (distance >= 0x40000) length++;
      }
      rep23 = rep23 << 32 | rep01 >> 32;
      rep01 = rep01 << 32 | distance;
      lastMatch = static_cast<uint64_t>(length) << 32 | distance;
      wp = CopyInWindow(win, wp, length, distance);
      continue;
    }

    if (symbol >= 263) {
      uint32_t k = symbol - 263;
      ensure(SHORT_DISTANCE_BITS);
      uint32_t distance = SHORT_DIST_BASE[k] + 1 + static_cast<uint32_t>(bits >> (64 - SHORT_DIST_BITS[k]));
      consume(SHORT_DIST_BITS[k]);
      rep23 = rep23 << 32 | rep01 >> 32;
      rep01 = rep01 << 32 | distance;
      lastMatch = static_cast<uint64_t>(2) << 32 | distance;
      wp = CopyInWindow(win, wp, 2, distance);
      continue;
    }

    if (symbol >= 259) {
      uint32_t distance;
      switch (symbol) {
        case 259:
          distance = static_cast<uint32_t>(rep01);
          break;
        case 260:
          distance = static_cast<uint32_t>(rep01 >> 32);
          rep01 = rep01 << 32 | distance;
          break;
        case 261:
          distance = static_cast<uint32_t>(rep23);
          rep23 = (rep23 & 0xFFFFFFFF00000000u) | rep01 >> 32;
          rep01 = rep01 << 32 | distance;
          break;
        default:
          distance = static_cast<uint32_t>(rep23 >> 32);
          rep23 = rep23 << 32 | rep01 >> 32;
          rep01 = rep01 << 32 | distance;
          break;
      }
      ensure(SYMBOL_AND_LENGTH_BITS);
      entry = repLenTable.DecodeField(static_cast<uint32_t>(bits >> 48));
      consume(entry & 15);
      uint32_t k = entry >> 4;
      uint32_t length = LENGTH_BASE[k] + 2;
      if (LENGTH_BITS[k] != 0) {
        length += static_cast<uint32_t>(bits >> (64 - LENGTH_BITS[k]));
        consume(LENGTH_BITS[k]);
      }
      lastMatch = static_cast<uint64_t>(length) << 32 | distance;
      wp = CopyInWindow(win, wp, length, distance);
      continue;
    }

    if (symbol == 258) {
      uint32_t length = static_cast<uint32_t>(lastMatch >> 32);
      if (length != 0) wp = CopyInWindow(win, wp, length, static_cast<uint32_t>(lastMatch));
      continue;
    }

    // 256 and 257 leave the fast state to the bit reader.
    save();
    if (symbol == 256) {
      if (!ReadBlockEnd()) return Outcome::Stop;
      if (blockMode != BlockMode::Lz) return Outcome::ModeChanged;
    } else if (!ReadFilterFromLz()) {
      return Outcome::Stop;
    }
    load();
    avail = 0;
    writeEnd = 0;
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
    // PPM blocks are not decoded yet: the entry ends as on a failed start.
    return false;
  }
  blockMode = BlockMode::Lz;
  lastLowDist = 0;
  lowDistRepeat = 0;
  if ((field & 0x4000) == 0) FillBytes(prevLengths, 0, sizeof(prevLengths));
  input.SkipBits(2);

  uint8_t codeLengths[LENGTHS_SYMBOLS];
  for (int i = 0; i < LENGTHS_SYMBOLS;) {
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
    for (zeros += 2; zeros > 0 && i < LENGTHS_SYMBOLS; zeros--) codeLengths[i++] = 0;
  }
  lengthsTable.BuildFromLengths(codeLengths, LENGTHS_SYMBOLS);

  uint8_t lengths[TABLE_LENGTHS];
  for (int i = 0; i < TABLE_LENGTHS;) {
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
    for (; count > 0 && i < TABLE_LENGTHS; count--) lengths[i++] = value;
  }
  tablesValid = true;
  if (INPUT_DAMAGED(input.bytePos > readLimit)) return false;
  mainTable.BuildFromLengths(lengths, MAIN_SYMBOLS);
  distTable.BuildFromLengths(lengths + MAIN_SYMBOLS, DIST_SYMBOLS);
  lowDistTable.BuildFromLengths(lengths + MAIN_SYMBOLS + DIST_SYMBOLS, LOW_DIST_SYMBOLS);
  repLenTable.BuildFromLengths(lengths + MAIN_SYMBOLS + DIST_SYMBOLS + LOW_DIST_SYMBOLS, REP_LEN_SYMBOLS);
  CopyBytes(prevLengths, lengths, sizeof(prevLengths));
  return true;
}

bool LzDecoder::RefillInput() {
  int32_t keep = readLimit - input.bytePos;
  if (INPUT_DAMAGED(keep < 0)) return false;
  if (input.bytePos > REFILL_MOVE_POSITION) {
    if (keep > 0) MoveBytes(input.buffer, input.buffer + input.bytePos, static_cast<size_t>(keep));
    input.bytePos = 0;
    readLimit = keep;
  }
  int n = pipe->ReadPacked(input.buffer + readLimit, (BitReader::BUFFER_SIZE - readLimit) & ~15);
  if (n > 0) readLimit += n;
  safeLimit = readLimit - INPUT_MARGIN;
  return n >= 0;
}

void LzDecoder::CopyMatch(uint32_t length, uint32_t distance) {
  writePos = CopyInWindow(window, writePos & WINDOW_MASK, length, distance) & WINDOW_MASK;
}

void LzDecoder::Flush() {
  if (filters.HasPending()) {
    filters.FlushWithFilters(*this);
    return;
  }
  WriteArea(flushedPos, writePos);
  flushedPos = writePos;
}

void LzDecoder::WriteArea(uint32_t start, uint32_t end) {
  if (start <= end) {
    WriteOutput(window + start, end - start);
  } else {
    WriteOutput(window + start, WINDOW_SIZE - start);
    WriteOutput(window, end);
  }
}

void LzDecoder::WriteOutput(const uint8_t* bytes, uint32_t count) {
  if (outputDone >= outputLimit) return;
  int64_t left = outputLimit - outputDone;
  pipe->WriteUnpacked(bytes, count < left ? count : static_cast<size_t>(left));
  outputDone += count;
}
