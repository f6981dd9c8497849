// Heap of the POSIX build: the C library's allocator.
#include <stdint.h>
#include <stdlib.h>
#include <sys/mman.h>

#include "support/memory.h"

namespace {
// Blocks of this size and more (the decoder window, the PPM model) are read
// all over at random: they go on huge pages where the system offers them,
// which spares most of the address-translation misses.
constexpr size_t HUGE_PAGE = size_t{2} << 20;
}  // namespace

void* HeapAllocate(size_t size) {
  if (size >= HUGE_PAGE) {
    size_t rounded = (size + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    void* block = aligned_alloc(HUGE_PAGE, rounded);
    if (block != nullptr) madvise(block, rounded, MADV_HUGEPAGE);
    return block;
  }
  return malloc(size == 0 ? 1 : size);
}
void HeapRelease(void* block) { free(block); }

namespace {
size_t PageLength(size_t size) { return size >= HUGE_PAGE ? (size + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1) : size; }
}  // namespace

void* PageAllocate(size_t size) {
  size_t length = PageLength(size);
  // A huge page needs a 2 MB-aligned range: map one more, keep what is aligned.
  size_t mapped = size >= HUGE_PAGE ? length + HUGE_PAGE : length;
  void* map = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (map == MAP_FAILED) return nullptr;
  if (size < HUGE_PAGE) return map;
  uintptr_t start = (reinterpret_cast<uintptr_t>(map) + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
  uintptr_t end = start + length, mapEnd = reinterpret_cast<uintptr_t>(map) + mapped;
  if (start > reinterpret_cast<uintptr_t>(map)) munmap(map, start - reinterpret_cast<uintptr_t>(map));
  if (mapEnd > end) munmap(reinterpret_cast<void*>(end), mapEnd - end);
  madvise(reinterpret_cast<void*>(start), length, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(start);
}

void PageRelease(void* block, size_t size) {
  if (block != nullptr) munmap(block, PageLength(size));
}
void* HeapResize(void* block, size_t size) { return realloc(block, size == 0 ? 1 : size); }
