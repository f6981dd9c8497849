// Heap of the Windows build: the process heap, no flags.
#include <windows.h>

#include "support/memory.h"

void* HeapAllocate(size_t size) { return HeapAlloc(GetProcessHeap(), 0, size); }
void HeapRelease(void* block) {
  if (block != nullptr) HeapFree(GetProcessHeap(), 0, block);
}
void* HeapResize(void* block, size_t size) {
  if (block == nullptr) return HeapAllocate(size);
  return HeapReAlloc(GetProcessHeap(), 0, block, size);
}
