// Byte operations. Written as plain loops: the module links no runtime library,
// and the compiler turns these into the same code as its built-ins.
#include "support/memory.h"

void* HeapAllocateOrExit(size_t size) {
  void* block = HeapAllocate(size);
  if (block == nullptr) ReportOutOfMemory();
  return block;
}

void FillBytes(void* dst, int value, size_t n) {
  uint8_t* d = static_cast<uint8_t*>(dst);
  for (size_t i = 0; i < n; i++) d[i] = static_cast<uint8_t>(value);
}

void CopyBytes(void* dst, const void* src, size_t n) { MoveBytes(dst, src, n); }

void MoveBytes(void* dst, const void* src, size_t n) {
  uint8_t* d = static_cast<uint8_t*>(dst);
  const uint8_t* s = static_cast<const uint8_t*>(src);
  if (d < s) {
    for (size_t i = 0; i < n; i++) d[i] = s[i];
  } else if (d > s) {
    for (size_t i = n; i > 0; i--) d[i - 1] = s[i - 1];
  }
}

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
