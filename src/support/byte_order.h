// Loads and stores of little- and big-endian integers at any alignment.
//
// The archive format is little-endian, and so is every machine we build for
// (x86 and x86-64): a little-endian access is one unaligned move, written as a
// memcpy of the built-in kind so that no runtime library is needed and the
// compiler emits a single instruction. Big-endian values (SHA-1's words, the
// LZ decoder's bit buffer) are byte-swapped with the compiler's built-in.
#pragma once

#include "support/types.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the byte accesses below assume a little-endian machine");

inline uint16_t Load16(const uint8_t* p) {
  uint16_t v;
  __builtin_memcpy(&v, p, 2);
  return v;
}
inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  __builtin_memcpy(&v, p, 4);
  return v;
}
inline uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  __builtin_memcpy(&v, p, 8);
  return v;
}
inline void Store16(uint8_t* p, uint16_t v) { __builtin_memcpy(p, &v, 2); }
inline void Store32(uint8_t* p, uint32_t v) { __builtin_memcpy(p, &v, 4); }
inline void Store64(uint8_t* p, uint64_t v) { __builtin_memcpy(p, &v, 8); }

inline uint32_t Load32BigEndian(const uint8_t* p) { return __builtin_bswap32(Load32(p)); }
inline uint64_t Load64BigEndian(const uint8_t* p) { return __builtin_bswap64(Load64(p)); }
inline void Store32BigEndian(uint8_t* p, uint32_t v) { Store32(p, __builtin_bswap32(v)); }
