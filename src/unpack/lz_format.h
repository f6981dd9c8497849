// The numbers of the LZ stream: alphabets, the length and distance slots, and
// the limits that follow from them. The decoder and the encoder (pack/) both
// take them from here. A misreading shared through this one home is caught by
// the decoder's tests on hand-built streams, which work from the format, not
// from these tables.
#pragma once

#include <stdint.h>

namespace lz {

constexpr uint32_t WINDOW_SIZE = 0x400000;
constexpr uint32_t WINDOW_MASK = WINDOW_SIZE - 1;

// Alphabet sizes and where each alphabet's lengths sit in the 404 coded lengths.
constexpr int MAIN_SYMBOLS = 299;
constexpr int DIST_SYMBOLS = 60;
constexpr int LOW_DIST_SYMBOLS = 17;
constexpr int REP_LEN_SYMBOLS = 28;
constexpr int TABLE_SYMBOLS = MAIN_SYMBOLS + DIST_SYMBOLS + LOW_DIST_SYMBOLS + REP_LEN_SYMBOLS;
constexpr int DIST_OFFSET = MAIN_SYMBOLS;
constexpr int LOW_DIST_OFFSET = DIST_OFFSET + DIST_SYMBOLS;
constexpr int REP_LEN_OFFSET = LOW_DIST_OFFSET + LOW_DIST_SYMBOLS;
constexpr int LENGTH_CODE_SYMBOLS = 20;
constexpr int MAX_CODE_LENGTH = 15;

// Main alphabet.
constexpr int SYM_END_OF_BLOCK = 256;
constexpr int SYM_FILTER = 257;
constexpr int SYM_LAST_MATCH = 258;
constexpr int SYM_REP_FIRST = 259;    // 259..262: repeat distance 0..3
constexpr int SYM_SHORT_FIRST = 263;  // 263..270: length 2, distance up to 256
constexpr int SYM_MATCH_FIRST = 271;  // 271..298: length slot 0..27

// Low-distance alphabet: 0..15 are the low four bits, 16 reuses the last
// value for this distance and the next fifteen.
constexpr int LOW_DIST_REPEAT = 16;
constexpr int LOW_DIST_REPEAT_COUNT = 16;

constexpr uint8_t LENGTH_BASE[28] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  10,  12,  14,  16,  20,
                                     24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224};
constexpr uint8_t LENGTH_BITS[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                     2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
constexpr uint8_t SHORT_DIST_BASE[8] = {0, 4, 8, 16, 32, 64, 128, 192};
constexpr uint8_t SHORT_DIST_BITS[8] = {2, 2, 3, 4, 5, 6, 6, 6};
constexpr uint8_t DIST_GROUP_COUNTS[19] = {4, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 14, 0, 12};

struct DistanceSlots {
  uint32_t base[DIST_SYMBOLS];
  uint8_t bits[DIST_SYMBOLS];
};

constexpr DistanceSlots MakeDistanceSlots() {
  DistanceSlots slots{};
  uint32_t base = 0;
  int slot = 0;
  for (int b = 0; b < 19; b++)
    for (int i = 0; i < DIST_GROUP_COUNTS[b]; i++) {
      slots.base[slot] = base;
      slots.bits[slot] = static_cast<uint8_t>(b);
      slot++;
      base += 1u << b;
    }
  return slots;
}
constexpr DistanceSlots DIST_SLOTS = MakeDistanceSlots();
static_assert(DIST_SLOTS.base[59] + (1u << DIST_SLOTS.bits[59]) == WINDOW_SIZE,
              "the distance slots cover the window exactly");

// Slots above this one send their low four bits through the low-distance table.
constexpr int LAST_PLAIN_DIST_SLOT = 9;

// Distances from which a normal match codes its length one (two) smaller.
constexpr uint32_t LONG_DIST_1 = 0x2000;
constexpr uint32_t LONG_DIST_2 = 0x40000;
constexpr uint32_t MAX_SHORT_DIST = 256;

constexpr int MIN_MATCH = 2;
constexpr int MAX_REP_LENGTH = 255 + 2;
constexpr int MAX_MATCH_LENGTH = 255 + 3 + 2;  // normal match at distance >= LONG_DIST_2

// The farthest distance the encoder uses. The format reaches the whole window,
// but the last few hundred bytes of it are the ones the decoder is about to
// overwrite with the copy itself; staying clear of them costs nothing.
constexpr uint32_t MAX_DISTANCE = WINDOW_SIZE - 0x1000;

inline int LengthAdjust(uint32_t distance) {
  return (distance >= LONG_DIST_1 ? 1 : 0) + (distance >= LONG_DIST_2 ? 1 : 0);
}
inline int MinMatchLength(uint32_t distance) { return 3 + LengthAdjust(distance); }
inline int MaxMatchLength(uint32_t distance) { return 258 + LengthAdjust(distance); }

// Length slot for a coded value 0..255 (length minus its base 2 or 3).
inline int LengthSlot(uint32_t coded) {
  if (coded < 8) return static_cast<int>(coded);
  int bits = 31 - __builtin_clz(coded);  // 3..7
  return 4 + 4 * (bits - 2) + static_cast<int>((coded >> (bits - 2)) & 3);
}

// Distance slot for distance - 1 (0 .. WINDOW_SIZE - 1).
inline int DistanceSlot(uint32_t value) {
  if (value < 4) return static_cast<int>(value);
  int bits = 31 - __builtin_clz(value);
  if (bits < 17) return 2 * bits + static_cast<int>((value >> (bits - 1)) & 1);
  // From 2^17 on the slots are 2^16 wide (16 extra bits, slots 34..47) and
  // from 2^20 on 2^18 wide (slots 48..59).
  if (value < 0x100000) return 34 + static_cast<int>((value - 0x20000) >> 16);
  return 48 + static_cast<int>((value - 0x100000) >> 18);
}

inline int ShortSlot(uint32_t value) {  // distance - 1, 0..255
  if (value < 8) return static_cast<int>(value >> 2);
  if (value < 192) return 31 - __builtin_clz(value) - 1;
  return 7;
}

}  // namespace lz
