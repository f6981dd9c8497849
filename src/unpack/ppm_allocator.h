// Memory of the PPM model: one heap, carved into 12-byte units.
//
// The moment at which this memory runs out restarts the model, and a restart
// changes every byte decoded after it. So the accounting is part of the
// format: sizes are counted in 12-byte units and every structure refers to
// another by a 32-bit offset from the heap's start, never by a pointer, so
// that the 32-bit and 64-bit builds fill the heap identically and restart at
// the same symbol.
//
// Layout of the heap of `size` bytes (plus one spare unit, see below):
//   [0, unitsStart)       text area: the raw bytes of the model's contexts,
//                         written upwards from 0 (`text` is the next one);
//   [unitsStart, size)    units area, 7/8 of the memory in whole units.
//                         Blocks of units come from free lists, or from the
//                         low end (`loUnit`, growing up) or the high end
//                         (`hiUnit`, growing down) of the untouched middle.
// When all of that is used up, whole blocks are taken from the top of the
// text area by moving `unitsStart` down.
//
// Free blocks sit in 38 lists by size class (1, 2, 3, 4, 6, 8, 10, 12, 15,
// 18, 21, 24, then 28 to 128 units in steps of 4). The lists are last in,
// first out, and adjacent free blocks are merged only when a class runs dry
// and the merge countdown allows it; the order in which blocks come back out
// of the lists decides later merges, so it is kept exactly.
#pragma once

#include "support/types.h"

// Units per size class, and the smallest class that holds 1 to 128 units.
struct PpmSizeClasses {
  uint8_t indexToUnits[38];
  uint8_t unitsToIndex[128];
};
constexpr PpmSizeClasses MakePpmSizeClasses() {
  PpmSizeClasses c{};
  int units = 0;
  for (int i = 0; i < 38; i++) {
    units += i < 4 ? 1 : i < 8 ? 2 : i < 12 ? 3 : 4;
    c.indexToUnits[i] = static_cast<uint8_t>(units);
  }
  for (int n = 1, i = 0; n <= 128; n++) {
    if (c.indexToUnits[i] < n) i++;
    c.unitsToIndex[n - 1] = static_cast<uint8_t>(i);
  }
  return c;
}
inline constexpr PpmSizeClasses PPM_SIZE_CLASSES = MakePpmSizeClasses();

class PpmAllocator {
 public:
  static constexpr uint32_t UNIT_SIZE = 12;
  static constexpr int INDEX_COUNT = 38;
  static constexpr int MAX_UNITS = 128;

  PpmAllocator() = default;
  ~PpmAllocator() { Stop(); }
  PpmAllocator(const PpmAllocator&) = delete;
  PpmAllocator& operator=(const PpmAllocator&) = delete;

  // Makes the heap `megabytes` MB, in the block already held when that is
  // large enough. False when the memory cannot be had; no heap is held then.
  bool Start(uint32_t megabytes);
  // Frees the heap.
  void Stop();
  // Empties the heap: no text, no blocks in use, empty free lists.
  void Reset();

  // Blocks by size class. Each returns null when the memory is used up.
  uint8_t* AllocContext();  // one unit
  uint8_t* AllocUnits(int index);
  // A block of `units` grown by one unit, or shrunk to `newUnits`; the
  // contents move along when the block has to move.
  uint8_t* ExpandUnits(uint8_t* block, int units);
  uint8_t* ShrinkUnits(uint8_t* block, int units, int newUnits);
  void FreeUnits(uint8_t* block, int units) { InsertNode(block, UnitsToIndex(units)); }

  static int UnitsToIndex(int units) { return PPM_SIZE_CLASSES.unitsToIndex[units - 1]; }
  static int IndexToUnits(int index) { return PPM_SIZE_CLASSES.indexToUnits[index]; }

  uint8_t* Ptr(uint32_t ref) const { return base + ref; }
  uint32_t Ref(const uint8_t* p) const { return static_cast<uint32_t>(p - base); }

  uint8_t* base = nullptr;  // the heap, `size` bytes and one spare unit
  uint32_t size = 0;        // 0 when no heap is held
  uint32_t capacity = 0;    // bytes of the block held, at least `size`
  uint32_t text = 0;        // offset of the next raw context byte
  uint32_t unitsStart = 0;  // lowest offset of the units area
  uint32_t loUnit = 0;      // untouched units lie in [loUnit, hiUnit)
  uint32_t hiUnit = 0;

 private:
  void InsertNode(uint8_t* block, int index);
  uint8_t* RemoveNode(int index);
  void SplitBlock(uint8_t* block, int oldIndex, int newIndex);
  void GlueFreeBlocks();
  uint8_t* AllocUnitsRare(int index);

  uint32_t freeList[INDEX_COUNT] = {};  // first block of each class, 0 for none
  uint32_t glueCount = 0;               // merge countdown
};
