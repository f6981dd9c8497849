// Heap of the POSIX build: the C library's allocator.
#include <stdlib.h>

#include "support/memory.h"

void* HeapAllocate(size_t size) { return malloc(size == 0 ? 1 : size); }
void HeapRelease(void* block) { free(block); }
void* HeapResize(void* block, size_t size) { return realloc(block, size == 0 ? 1 : size); }
