// CRC-32 with two inner steps.
//
// The portable one takes eight bytes at a time ("slicing by 8"): one table per
// byte position, so eight input bytes cost eight independent lookups instead
// of a chain of eight dependent ones. The tables are built at run time (the
// module has no room for 8 KB of constants) and on first use, so a call before
// BuildTable is still correct.
//
// On x86 processors with carry-less multiplication, long buffers are folded
// 64 bytes at a time instead, as in Intel's "Fast CRC Computation for Generic
// Polynomials Using PCLMULQDQ": four 128-bit lanes are multiplied by x^(512+32)
// and x^512 modulo the polynomial and added to the next 64 bytes, then folded
// into one lane, reduced to 64 and 32 bits, and finished with a Barrett
// reduction. Every CRC covers every decoded byte, so this step decides how fast
// extraction can be.
#include "crypt/crc32.h"

#include "support/byte_order.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <emmintrin.h>
#include <wmmintrin.h>
#define QUV_CRC_FOLDING 1
#endif

namespace {

ZERO_FILLED uint32_t table[8][256];

uint32_t UpdateSliced(uint32_t crc, const uint8_t* p, size_t length) {
  while (length > 0 && (reinterpret_cast<uintptr_t>(p) & 7) != 0) {
    crc = table[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
    length--;
  }
  for (; length >= 8; p += 8, length -= 8) {
    uint32_t low = Load32(p) ^ crc;
    uint32_t high = Load32(p + 4);
    crc = table[7][low & 0xFF] ^ table[6][(low >> 8) & 0xFF] ^ table[5][(low >> 16) & 0xFF] ^
          table[4][low >> 24] ^ table[3][high & 0xFF] ^ table[2][(high >> 8) & 0xFF] ^
          table[1][(high >> 16) & 0xFF] ^ table[0][high >> 24];
  }
  while (length-- > 0) crc = table[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
  return crc;
}

#ifdef QUV_CRC_FOLDING

// Shortest buffer worth the set-up of the folding step.
constexpr size_t FOLDING_MINIMUM = 64;

// Folding constants for the reflected polynomial 0xEDB88320: x^(4*128+32),
// x^(4*128-32), x^(128+32), x^(128-32), x^64 modulo P (each shifted for the
// reflected domain), then P itself and floor(x^64 / P) for the Barrett step.
constexpr long long K1 = 0x154442bd4LL, K2 = 0x1c6e41596LL;
constexpr long long K3 = 0x1751997d0LL, K4 = 0x0ccaa009eLL;
constexpr long long K5 = 0x163cd6124LL;
constexpr long long POLY = 0x1db710641LL, MU = 0x1f7011641LL;

__attribute__((target("pclmul,sse2"))) __m128i Fold(__m128i x, __m128i k, __m128i next) {
  __m128i low = _mm_clmulepi64_si128(x, k, 0x00);
  __m128i high = _mm_clmulepi64_si128(x, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

// Length is a multiple of 16 and at least FOLDING_MINIMUM.
__attribute__((target("pclmul,sse2"))) uint32_t UpdateFolded(uint32_t crc, const uint8_t* p,
                                                            size_t length) {
  const __m128i* in = reinterpret_cast<const __m128i*>(p);
  __m128i x0 = _mm_xor_si128(_mm_loadu_si128(in), _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i x1 = _mm_loadu_si128(in + 1);
  __m128i x2 = _mm_loadu_si128(in + 2);
  __m128i x3 = _mm_loadu_si128(in + 3);
  in += 4;
  length -= 64;
  __m128i k = _mm_set_epi64x(K2, K1);
  for (; length >= 64; length -= 64, in += 4) {
    x0 = Fold(x0, k, _mm_loadu_si128(in));
    x1 = Fold(x1, k, _mm_loadu_si128(in + 1));
    x2 = Fold(x2, k, _mm_loadu_si128(in + 2));
    x3 = Fold(x3, k, _mm_loadu_si128(in + 3));
  }
  k = _mm_set_epi64x(K4, K3);
  x0 = Fold(x0, k, x1);
  x0 = Fold(x0, k, x2);
  x0 = Fold(x0, k, x3);
  for (; length >= 16; length -= 16, in++) x0 = Fold(x0, k, _mm_loadu_si128(in));

  const __m128i mask32 = _mm_set_epi32(0, 0, 0, -1);
  // 128 bits to 64.
  x0 = _mm_xor_si128(_mm_clmulepi64_si128(x0, k, 0x10), _mm_srli_si128(x0, 8));
  // 64 bits to 32.
  __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x0, mask32), _mm_set_epi64x(0, K5), 0x00);
  x0 = _mm_xor_si128(_mm_srli_si128(x0, 4), t);
  // Barrett reduction.
  __m128i poly = _mm_set_epi64x(MU, POLY);
  t = _mm_clmulepi64_si128(_mm_and_si128(x0, mask32), poly, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, mask32), poly, 0x00);
  x0 = _mm_xor_si128(x0, t);
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(x0, 4)));
}

bool HasFolding() {
  // 0 not yet asked, 1 present, 2 absent.
  static int state = 0;
  if (state == 0) {
    unsigned a, b, c, d;
    bool present = __get_cpuid(1, &a, &b, &c, &d) && (c & bit_PCLMUL) != 0 && (d & bit_SSE2) != 0;
    state = present ? 1 : 2;
  }
  return state == 1;
}

#endif

}  // namespace

void Crc32::BuildTable() {
  for (uint32_t i = 0; i < 256; i++) {
    uint32_t c = i;
    for (int k = 0; k < 8; k++) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    table[0][i] = c;
  }
  for (uint32_t i = 0; i < 256; i++)
    for (int t = 1; t < 8; t++) table[t][i] = (table[t - 1][i] >> 8) ^ table[0][table[t - 1][i] & 0xFF];
}

uint32_t Crc32::Update(uint32_t crc, const void* data, size_t length) {
  if (table[0][1] == 0) BuildTable();
  const uint8_t* p = static_cast<const uint8_t*>(data);
#ifdef QUV_CRC_FOLDING
  if (length >= FOLDING_MINIMUM && HasFolding()) {
    size_t bulk = length & ~static_cast<size_t>(15);
    crc = UpdateFolded(crc, p, bulk);
    p += bulk;
    length -= bulk;
  }
#endif
  return UpdateSliced(crc, p, length);
}
