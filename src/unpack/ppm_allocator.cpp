#include "unpack/ppm_allocator.h"

#include "support/byte_order.h"
#include "support/memory.h"

namespace {

constexpr uint32_t UNIT = PpmAllocator::UNIT_SIZE;

// A free block, while it waits in a list or is being merged:
//   [0, 2)  stamp, FREE_STAMP while merging; no unit in use starts with it
//           (a context starts with its symbol count, at most 256, a state
//           array with a symbol and a frequency below 255)
//   [2, 4)  its size in units, while merging
//   [4, 8)  next block of its list
//   [8, 12) previous block, while merging
constexpr uint16_t FREE_STAMP = 0xFFFF;

uint16_t Stamp(const uint8_t* node) { return Load16(node); }
uint16_t Units(const uint8_t* node) { return Load16(node + 2); }
uint32_t Next(const uint8_t* node) { return Load32(node + 4); }
uint32_t Prev(const uint8_t* node) { return Load32(node + 8); }

}  // namespace

bool PpmAllocator::Start(uint32_t megabytes) {
  uint32_t wanted = megabytes << 20;
  // A block at least as large serves: a stream whose headers ask for sizes
  // back and forth then costs one allocation, not one per header.
  if (base != nullptr && wanted <= capacity) {
    size = wanted;
    return true;
  }
  Stop();
  // The spare unit after the heap heads the list of free blocks while they
  // are merged.
  base = static_cast<uint8_t*>(HeapAllocate(wanted + UNIT));
  if (base == nullptr) return false;
  size = capacity = wanted;
  Reset();
  return true;
}

void PpmAllocator::Stop() {
  if (base != nullptr) HeapRelease(base);
  base = nullptr;
  size = capacity = 0;
}

void PpmAllocator::Reset() {
  for (uint32_t& head : freeList) head = 0;
  text = 0;
  hiUnit = size;
  loUnit = unitsStart = size - size / 8 / UNIT * 7 * UNIT;
  glueCount = 0;
}

void PpmAllocator::InsertNode(uint8_t* block, int index) {
  Store32(block + 4, freeList[index]);
  freeList[index] = Ref(block);
}

uint8_t* PpmAllocator::RemoveNode(int index) {
  uint8_t* block = Ptr(freeList[index]);
  freeList[index] = Next(block);
  return block;
}

// Leaves the first IndexToUnits(newIndex) units of a block of class
// oldIndex in use and puts the rest back in the lists.
void PpmAllocator::SplitBlock(uint8_t* block, int oldIndex, int newIndex) {
  int rest = IndexToUnits(oldIndex) - IndexToUnits(newIndex);
  uint8_t* p = block + IndexToUnits(newIndex) * UNIT;
  int i = UnitsToIndex(rest);
  if (IndexToUnits(i) != rest) {
    i--;
    InsertNode(p, i);
    p += IndexToUnits(i) * UNIT;
    rest -= IndexToUnits(i);
  }
  InsertNode(p, UnitsToIndex(rest));
}

// Merges physically adjacent free blocks and sorts the results back into the
// lists. The blocks are gathered class by class, each put in front of the
// gathered ones, and then merged and sorted back in that list's order.
void PpmAllocator::GlueFreeBlocks() {
  uint8_t* head = Ptr(size);  // the spare unit
  uint32_t headRef = size;
  glueCount = 255;
  // The untouched middle is no free block: stop merges at its start.
  if (loUnit != hiUnit) Store16(Ptr(loUnit), 0);

  uint32_t first = headRef;
  for (int i = 0; i < INDEX_COUNT; i++) {
    while (freeList[i] != 0) {
      uint8_t* node = RemoveNode(i);
      Store16(node, FREE_STAMP);
      Store16(node + 2, static_cast<uint16_t>(IndexToUnits(i)));
      Store32(node + 4, first);
      Store32(Ptr(first) + 8, Ref(node));
      first = Ref(node);
    }
  }
  Store16(head, 0);
  Store32(head + 4, first);
  Store32(Ptr(first) + 8, headRef);

  for (uint32_t n = first; n != headRef;) {
    uint8_t* node = Ptr(n);
    uint32_t units = Units(node);
    for (;;) {
      uint8_t* next = node + units * UNIT;
      if (Stamp(next) != FREE_STAMP || units + Units(next) >= 0x10000) break;
      units += Units(next);
      Store32(Ptr(Prev(next)) + 4, Next(next));
      Store32(Ptr(Next(next)) + 8, Prev(next));
      Store16(node + 2, static_cast<uint16_t>(units));
    }
    n = Next(node);
  }

  for (uint32_t n = Next(head); n != headRef;) {
    uint8_t* node = Ptr(n);
    n = Next(node);
    int units = Units(node);
    for (; units > MAX_UNITS; units -= MAX_UNITS, node += MAX_UNITS * UNIT) InsertNode(node, INDEX_COUNT - 1);
    int i = UnitsToIndex(units);
    if (IndexToUnits(i) != units) {
      int k = IndexToUnits(--i);
      InsertNode(node + k * UNIT, units - k - 1);
    }
    InsertNode(node, i);
  }
}

// A class has no free block and the middle is used up: merge free blocks
// (when the countdown allows), split a bigger free block, or take units
// from the top of the text area.
uint8_t* PpmAllocator::AllocUnitsRare(int index) {
  if (glueCount == 0) {
    GlueFreeBlocks();
    if (freeList[index] != 0) return RemoveNode(index);
  }
  int i = index;
  do {
    if (++i == INDEX_COUNT) {
      glueCount--;
      uint32_t bytes = IndexToUnits(index) * UNIT;
      if (unitsStart - text <= bytes) return nullptr;
      unitsStart -= bytes;
      return Ptr(unitsStart);
    }
  } while (freeList[i] == 0);
  uint8_t* block = RemoveNode(i);
  SplitBlock(block, i, index);
  return block;
}

uint8_t* PpmAllocator::AllocContext() {
  if (hiUnit != loUnit) {
    hiUnit -= UNIT;
    return Ptr(hiUnit);
  }
  if (freeList[0] != 0) return RemoveNode(0);
  return AllocUnitsRare(0);
}

uint8_t* PpmAllocator::AllocUnits(int index) {
  if (freeList[index] != 0) return RemoveNode(index);
  uint32_t bytes = IndexToUnits(index) * UNIT;
  if (hiUnit - loUnit >= bytes) {
    loUnit += bytes;
    return Ptr(loUnit - bytes);
  }
  return AllocUnitsRare(index);
}

uint8_t* PpmAllocator::ExpandUnits(uint8_t* block, int units) {
  int oldIndex = UnitsToIndex(units);
  int newIndex = UnitsToIndex(units + 1);
  if (oldIndex == newIndex) return block;
  uint8_t* moved = AllocUnits(newIndex);
  if (moved != nullptr) {
    CopyBytes(moved, block, units * UNIT);
    InsertNode(block, oldIndex);
  }
  return moved;
}

uint8_t* PpmAllocator::ShrinkUnits(uint8_t* block, int units, int newUnits) {
  int oldIndex = UnitsToIndex(units);
  int newIndex = UnitsToIndex(newUnits);
  if (oldIndex == newIndex) return block;
  if (freeList[newIndex] != 0) {
    uint8_t* moved = RemoveNode(newIndex);
    CopyBytes(moved, block, newUnits * UNIT);
    InsertNode(block, oldIndex);
    return moved;
  }
  SplitBlock(block, oldIndex, newIndex);
  return block;
}
