// The little runtime the module needs in place of the C and C++ libraries.
//
// The compiler may emit calls to memcpy, memset, memmove and memcmp for
// structure copies and clears, and to strlen for a loop it recognises, so
// they must exist; this file is compiled with
// -fno-builtin and without loop-pattern recognition, or the loops below would
// be turned back into calls to themselves. Operator new and delete use the
// process heap; an allocation failure is the fatal "Not enough memory".
#include <stddef.h>

#include "support/memory.h"

extern "C" {

void* memcpy(void* dst, const void* src, size_t n) {
  unsigned char* d = static_cast<unsigned char*>(dst);
  const unsigned char* s = static_cast<const unsigned char*>(src);
  while (n-- != 0) *d++ = *s++;
  return dst;
}

void* memmove(void* dst, const void* src, size_t n) {
  unsigned char* d = static_cast<unsigned char*>(dst);
  const unsigned char* s = static_cast<const unsigned char*>(src);
  if (d < s) {
    while (n-- != 0) *d++ = *s++;
  } else {
    while (n != 0) {
      n--;
      d[n] = s[n];
    }
  }
  return dst;
}

void* memset(void* dst, int value, size_t n) {
  unsigned char* d = static_cast<unsigned char*>(dst);
  while (n-- != 0) *d++ = static_cast<unsigned char>(value);
  return dst;
}

int memcmp(const void* a, const void* b, size_t n) {
  const unsigned char* x = static_cast<const unsigned char*>(a);
  const unsigned char* y = static_cast<const unsigned char*>(b);
  for (; n != 0; n--, x++, y++)
    if (*x != *y) return *x < *y ? -1 : 1;
  return 0;
}

size_t strlen(const char* text) {
  const char* p = text;
  while (*p != 0) p++;
  return static_cast<size_t>(p - text);
}

}  // extern "C"

void* operator new(size_t size) { return HeapAllocateOrExit(size); }
void* operator new[](size_t size) { return HeapAllocateOrExit(size); }
void operator delete(void* block) noexcept { HeapRelease(block); }
void operator delete[](void* block) noexcept { HeapRelease(block); }
void operator delete(void* block, size_t) noexcept { HeapRelease(block); }
void operator delete[](void* block, size_t) noexcept { HeapRelease(block); }
