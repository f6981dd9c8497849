// Heap of the Windows build: the process heap, no flags.
#include <windows.h>

#include "support/memory.h"

void* HeapAllocate(size_t size) { return HeapAlloc(GetProcessHeap(), 0, size); }
void HeapRelease(void* block) {
  if (block != nullptr) HeapFree(GetProcessHeap(), 0, block);
}
// The process heap clears what it hands out with this flag (fresh pages of a
// large block are zero already).
void* PageAllocate(size_t size) { return HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size); }
void PageRelease(void* block, size_t) { HeapRelease(block); }

void* HeapResize(void* block, size_t size) {
  if (block == nullptr) return HeapAllocate(size);
  return HeapReAlloc(GetProcessHeap(), 0, block, size);
}
