// Heap of the POSIX build: the C library's allocator.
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
void* HeapResize(void* block, size_t size) { return realloc(block, size == 0 ? 1 : size); }
