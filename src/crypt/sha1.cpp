// SHA-1 with two block transforms: the portable one of FIPS 180 (the message
// schedule in a ring of 16 words) and one built on the x86 SHA instructions,
// which do four rounds and four schedule words per instruction. The key
// derivation hashes about 7 MB per password, so the transform decides how
// long the user waits; the instructions make it about three times faster.
//
// Both transforms can leave W[64..79] in the piece they read (see sha1.h):
// the portable one has them in its ring at the end, the other in its last
// four message registers.
#include "crypt/sha1.h"

#include "crypt/processor.h"
#include "support/byte_order.h"
#include "support/memory.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QUV_SHA_INSTRUCTIONS 1
#endif

namespace {

constexpr uint32_t INITIAL_STATE[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};

inline uint32_t Rotate(uint32_t x, int n) { return x << n | x >> (32 - n); }

// `schedule`, when given, receives W[64..79] (it may be `in` itself).
void TransformPortable(uint32_t state[5], const uint8_t* in, uint8_t* schedule) {
  uint32_t w[16];
  for (int t = 0; t < 16; t++) w[t] = Load32BigEndian(in + 4 * t);
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
  for (int t = 0; t < 80; t++) {
    if (t >= 16)
      w[t & 15] = Rotate(w[(t - 3) & 15] ^ w[(t - 8) & 15] ^ w[(t - 14) & 15] ^ w[t & 15], 1);
    uint32_t f, k;
    if (t < 20) {
      f = d ^ (b & (c ^ d));
      k = 0x5A827999;
    } else if (t < 40) {
      f = b ^ c ^ d;
      k = 0x6ED9EBA1;
    } else if (t < 60) {
      f = (b & c) | (d & (b | c));
      k = 0x8F1BBCDC;
    } else {
      f = b ^ c ^ d;
      k = 0xCA62C1D6;
    }
    uint32_t next = Rotate(a, 5) + f + e + k + w[t & 15];
    e = d;
    d = c;
    c = Rotate(b, 30);
    b = a;
    a = next;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
  if (schedule != nullptr)
    for (int k = 0; k < 16; k++) Store32(schedule + 4 * k, w[k]);
}

#ifdef QUV_SHA_INSTRUCTIONS

#define QUV_SHA_TARGET __attribute__((target("sha,sse4.1,ssse3")))

// A message register holds four schedule words, the first in the top lane.
// Group g (rounds 4g .. 4g+3) of the 20: its words from the four before,
// then its four rounds; `previous` is the ABCD before the group before.
#define QUV_SHA_GROUP(F, m, m1, m2, m3)                                           \
  m = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(m, m1), m2), m3);     \
  e = _mm_sha1nexte_epu32(previous, m);                                         \
  previous = abcd;                                                              \
  abcd = _mm_sha1rnds4_epu32(abcd, e, F)

QUV_SHA_TARGET void TransformInstructions(uint32_t state[5], const uint8_t* in, uint8_t* schedule) {
  // Reverses the 16 bytes: big-endian words, the first word in the top lane.
  const __m128i byteSwap = _mm_set_epi64x(0x0001020304050607LL, 0x08090A0B0C0D0E0FLL);
  __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
  const __m128i abcdStart = abcd;
  const __m128i eStart = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
  const __m128i* words = reinterpret_cast<const __m128i*>(in);
  __m128i m0 = _mm_shuffle_epi8(_mm_loadu_si128(words), byteSwap);
  __m128i m1 = _mm_shuffle_epi8(_mm_loadu_si128(words + 1), byteSwap);
  __m128i m2 = _mm_shuffle_epi8(_mm_loadu_si128(words + 2), byteSwap);
  __m128i m3 = _mm_shuffle_epi8(_mm_loadu_si128(words + 3), byteSwap);

  // Rounds 0 .. 15 take the message words as they are.
  __m128i e = _mm_add_epi32(eStart, m0);
  __m128i previous = abcd;
  abcd = _mm_sha1rnds4_epu32(abcd, e, 0);
  const __m128i firstWords[3] = {m1, m2, m3};
  for (int i = 0; i < 3; i++) {
    e = _mm_sha1nexte_epu32(previous, firstWords[i]);
    previous = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, e, 0);
  }

  QUV_SHA_GROUP(0, m0, m1, m2, m3);  // rounds 16 .. 19
  QUV_SHA_GROUP(1, m1, m2, m3, m0);
  QUV_SHA_GROUP(1, m2, m3, m0, m1);
  QUV_SHA_GROUP(1, m3, m0, m1, m2);
  QUV_SHA_GROUP(1, m0, m1, m2, m3);
  QUV_SHA_GROUP(1, m1, m2, m3, m0);  // rounds 36 .. 39
  QUV_SHA_GROUP(2, m2, m3, m0, m1);
  QUV_SHA_GROUP(2, m3, m0, m1, m2);
  QUV_SHA_GROUP(2, m0, m1, m2, m3);
  QUV_SHA_GROUP(2, m1, m2, m3, m0);
  QUV_SHA_GROUP(2, m2, m3, m0, m1);  // rounds 56 .. 59
  QUV_SHA_GROUP(3, m3, m0, m1, m2);
  QUV_SHA_GROUP(3, m0, m1, m2, m3);
  QUV_SHA_GROUP(3, m1, m2, m3, m0);
  QUV_SHA_GROUP(3, m2, m3, m0, m1);
  QUV_SHA_GROUP(3, m3, m0, m1, m2);  // rounds 76 .. 79

  e = _mm_sha1nexte_epu32(previous, eStart);
  abcd = _mm_add_epi32(abcd, abcdStart);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
  state[4] = static_cast<uint32_t>(_mm_extract_epi32(e, 3));
  if (schedule != nullptr) {
    // m0 .. m3 now hold W[64..79]; lane order reversed gives word order.
    __m128i* out = reinterpret_cast<__m128i*>(schedule);
    _mm_storeu_si128(out, _mm_shuffle_epi32(m0, 0x1B));
    _mm_storeu_si128(out + 1, _mm_shuffle_epi32(m1, 0x1B));
    _mm_storeu_si128(out + 2, _mm_shuffle_epi32(m2, 0x1B));
    _mm_storeu_si128(out + 3, _mm_shuffle_epi32(m3, 0x1B));
  }
}

#undef QUV_SHA_GROUP

#endif

void Transform(uint32_t state[5], const uint8_t* in, uint8_t* schedule) {
#ifdef QUV_SHA_INSTRUCTIONS
  if (Processor::HasShaInstructions()) {
    TransformInstructions(state, in, schedule);
    return;
  }
#endif
  TransformPortable(state, in, schedule);
}

}  // namespace

void Sha1::Init() {
  for (int i = 0; i < 5; i++) state[i] = INITIAL_STATE[i];
  bitCount = 0;
}

void Sha1::Update(uint8_t* data, size_t n, bool version36) {
  if (n == 0) return;
  size_t waiting = static_cast<size_t>(bitCount >> 3) & 63;
  bitCount += static_cast<uint64_t>(n) << 3;
  if (waiting + n < 64) {
    CopyBytes(block + waiting, data, n);
    return;
  }
  size_t i = 64 - waiting;
  CopyBytes(block + waiting, data, i);
  Transform(state, block, nullptr);
  for (; i + 64 <= n; i += 64) Transform(state, data + i, version36 ? nullptr : data + i);
  CopyBytes(block, data + i, n - i);
}

void Sha1::Final(uint32_t out[5], bool version36) {
  uint8_t length[8];
  Store32BigEndian(length, static_cast<uint32_t>(bitCount >> 32));
  Store32BigEndian(length + 4, static_cast<uint32_t>(bitCount));
  uint8_t padding[64] = {0x80};
  size_t waiting = static_cast<size_t>(bitCount >> 3) & 63;
  // 0x80, then zeros up to 56 bytes modulo 64, then the length.
  Update(padding, waiting < 56 ? 56 - waiting : 120 - waiting, version36);
  Update(length, 8, version36);
  for (int i = 0; i < 5; i++) out[i] = state[i];
  WipeBytes(this, sizeof(*this));
}
