// Two ways to decrypt, with the same results: four 256-entry tables that do
// InvSubBytes, InvShiftRows and InvMixColumns of one column in four lookups
// (one block at a time), and the x86 AES instructions, which decrypt four
// blocks side by side: CBC decryption has no chain between the blocks'
// ciphers, so the instructions' latency is hidden.
#include "crypt/aes_decryptor.h"

#include "crypt/processor.h"
#include "support/byte_order.h"
#include "support/memory.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Defined only on x86 builds. Elsewhere only the table path is compiled.
#define QUV_AES_INSTRUCTIONS 1
#endif

namespace {

// Runs the equivalent inverse cipher one block at a time. chain holds the previous ciphertext
// block on entry and the last one on return.
void DecryptWithTables(const uint8_t roundKeys[AES_ROUNDS + 1][AES_BLOCK], uint8_t chain[AES_BLOCK],
                       uint8_t* data, int blocks) {
  const uint32_t(*td)[256] = aesTables.decrypt;
  const uint8_t* inverseSbox = aesTables.inverseSbox;
  for (; blocks > 0; blocks--, data += AES_BLOCK) {
    uint8_t cipher[AES_BLOCK];
    // The ciphertext is kept before the block is overwritten in place, since it becomes the chain
    // for the next block.
    CopyBytes(cipher, data, AES_BLOCK);
    // Column c of the state, rows as bytes of a little-endian word.
    uint32_t s[4], t[4];
    for (int c = 0; c < 4; c++) s[c] = Load32(data + 4 * c) ^ Load32(roundKeys[AES_ROUNDS] + 4 * c);
    for (int round = AES_ROUNDS - 1; round >= 1; round--) {
      // InvShiftRows moves row r right by r: column c takes row r from
      // column c - r.
      for (int c = 0; c < 4; c++)
        t[c] = td[0][s[c] & 0xFF] ^ td[1][(s[(c + 3) & 3] >> 8) & 0xFF] ^
               td[2][(s[(c + 2) & 3] >> 16) & 0xFF] ^ td[3][s[(c + 1) & 3] >> 24] ^
               Load32(roundKeys[round] + 4 * c);
      for (int c = 0; c < 4; c++) s[c] = t[c];
    }
    // The last round has no InvMixColumns, so it uses the plain inverse S-box. XOR with round key
    // 0 and then with chain completes CBC.
    for (int c = 0; c < 4; c++) {
      uint32_t column = inverseSbox[s[c] & 0xFF] | inverseSbox[(s[(c + 3) & 3] >> 8) & 0xFF] << 8 |
                        inverseSbox[(s[(c + 2) & 3] >> 16) & 0xFF] << 16 |
                        static_cast<uint32_t>(inverseSbox[s[(c + 1) & 3] >> 24]) << 24;
      Store32(data + 4 * c, column ^ Load32(roundKeys[0] + 4 * c) ^ Load32(chain + 4 * c));
    }
    CopyBytes(chain, cipher, AES_BLOCK);
  }
}

#ifdef QUV_AES_INSTRUCTIONS

#define QUV_AES_TARGET __attribute__((target("aes,sse2")))

QUV_AES_TARGET inline __m128i DecryptOne(const __m128i* keys, __m128i x) {
  x = _mm_xor_si128(x, keys[AES_ROUNDS]);
  for (int round = AES_ROUNDS - 1; round >= 1; round--) x = _mm_aesdec_si128(x, keys[round]);
  return _mm_aesdeclast_si128(x, keys[0]);
}

// Each plaintext is the decrypted block XOR the ciphertext before it, which is previous for the
// first of four and c0 to c2 for the rest. With 6 blocks, one group of four runs, then two single
// blocks.
QUV_AES_TARGET void DecryptWithInstructions(const uint8_t roundKeys[AES_ROUNDS + 1][AES_BLOCK],
                                            uint8_t chain[AES_BLOCK], uint8_t* data, int blocks) {
  __m128i keys[AES_ROUNDS + 1];
  for (int i = 0; i <= AES_ROUNDS; i++) keys[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(roundKeys[i]));
  __m128i* p = reinterpret_cast<__m128i*>(data);
  __m128i previous = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chain));
  for (; blocks >= 4; blocks -= 4, p += 4) {
    __m128i c0 = _mm_loadu_si128(p), c1 = _mm_loadu_si128(p + 1);
    __m128i c2 = _mm_loadu_si128(p + 2), c3 = _mm_loadu_si128(p + 3);
    __m128i x0 = _mm_xor_si128(c0, keys[AES_ROUNDS]), x1 = _mm_xor_si128(c1, keys[AES_ROUNDS]);
    __m128i x2 = _mm_xor_si128(c2, keys[AES_ROUNDS]), x3 = _mm_xor_si128(c3, keys[AES_ROUNDS]);
    for (int round = AES_ROUNDS - 1; round >= 1; round--) {
      x0 = _mm_aesdec_si128(x0, keys[round]);
      x1 = _mm_aesdec_si128(x1, keys[round]);
      x2 = _mm_aesdec_si128(x2, keys[round]);
      x3 = _mm_aesdec_si128(x3, keys[round]);
    }
    _mm_storeu_si128(p, _mm_xor_si128(_mm_aesdeclast_si128(x0, keys[0]), previous));
    _mm_storeu_si128(p + 1, _mm_xor_si128(_mm_aesdeclast_si128(x1, keys[0]), c0));
    _mm_storeu_si128(p + 2, _mm_xor_si128(_mm_aesdeclast_si128(x2, keys[0]), c1));
    _mm_storeu_si128(p + 3, _mm_xor_si128(_mm_aesdeclast_si128(x3, keys[0]), c2));
    previous = c3;
  }
  for (; blocks > 0; blocks--, p++) {
    __m128i c = _mm_loadu_si128(p);
    _mm_storeu_si128(p, _mm_xor_si128(DecryptOne(keys, c), previous));
    previous = c;
  }
  // Storing the last ciphertext lets the next DecryptBlocks call continue the same chain.
  _mm_storeu_si128(reinterpret_cast<__m128i*>(chain), previous);
}

#endif

}  // namespace

// The tables must exist before SetKey, since ExpandAesKey and InverseMixColumn read them, and
// before the table path.
AesDecryptor::AesDecryptor() { BuildAesTables(); }

AesDecryptor::~AesDecryptor() { Clear(); }

void AesDecryptor::Clear() {
  mode = 0;
  WipeBytes(chain, sizeof(chain));
  WipeBytes(roundKeys, sizeof(roundKeys));
}

// Round keys 0 and 10 stay as expanded. Only 1 to 9 get InverseMixColumn, which the equivalent
// inverse cipher of both paths expects.
void AesDecryptor::SetKey(const uint8_t key[AES_BLOCK], const uint8_t iv[AES_BLOCK]) {
  mode = 1;
  CopyBytes(chain, iv, AES_BLOCK);
  ExpandAesKey(key, roundKeys);
  for (int round = 1; round < AES_ROUNDS; round++)
    for (int c = 0; c < 4; c++) Store32(roundKeys[round] + 4 * c, InverseMixColumn(Load32(roundKeys[round] + 4 * c)));
}

// A null buffer or a length of zero or less returns 0 and leaves the chain alone. For 40 bytes, 2
// blocks are decrypted, 32 is returned and the last 8 bytes are untouched.
int AesDecryptor::DecryptBlocks(uint8_t* buffer, int length) {
  if (buffer == nullptr || length <= 0) return 0;
  int blocks = length / AES_BLOCK;
#ifdef QUV_AES_INSTRUCTIONS
  // Chosen on each call by what the running processor offers. Both paths give the same bytes and
  // update the chain the same way.
  if (Processor::HasAesInstructions()) {
    DecryptWithInstructions(roundKeys, chain, buffer, blocks);
    return blocks * AES_BLOCK;
  }
#endif
  DecryptWithTables(roundKeys, chain, buffer, blocks);
  return blocks * AES_BLOCK;
}
