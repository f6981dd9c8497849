// Byte operations.
#include "support/memory.h"

namespace {
void (*outOfMemoryHandler)() = nullptr;
}

void SetOutOfMemoryHandler(void (*handler)()) { outOfMemoryHandler = handler; }

void ReportOutOfMemory() {
  if (outOfMemoryHandler != nullptr) outOfMemoryHandler();
  // Every program installs a handler at start, and it does not return.
  __builtin_trap();
}

void* HeapAllocateOrExit(size_t size) {
  void* block = HeapAllocate(size);
  if (block == nullptr) ReportOutOfMemory();
  return block;
}

// The compiler's built-ins: the C library's tuned routines in quv, the
// module's own small ones (run/runtime.cpp) in the module.
void FillBytes(void* dst, int value, size_t n) { __builtin_memset(dst, value, n); }

void CopyBytes(void* dst, const void* src, size_t n) { __builtin_memmove(dst, src, n); }

int BytesEqual(const void* a, const void* b, size_t n) {
  const uint8_t* x = static_cast<const uint8_t*>(a);
  const uint8_t* y = static_cast<const uint8_t*>(b);
  for (size_t i = 0; i < n; i++)
    if (x[i] != y[i]) return -1;
  return 0;
}

void WipeBytes(void* dst, size_t n) {
  volatile uint8_t* d = static_cast<volatile uint8_t*>(dst);
  for (size_t i = 0; i < n; i++) d[i] = 0;
}
