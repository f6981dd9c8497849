// CBC encryption is a chain from block to block, so there is nothing to do
// side by side: one block at a time, with the AES instructions where the
// processor has them and byte-wise FIPS-197 rounds elsewhere.
#include "pack/aes_encryptor.h"

#include "crypt/processor.h"
#include "support/memory.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QUV_AES_INSTRUCTIONS 1
#endif

namespace {

// The state is 16 bytes, column c in bytes 4c .. 4c+3, row r at 4c + r.
void EncryptBlockPortable(const uint8_t roundKeys[AES_ROUNDS + 1][AES_BLOCK], uint8_t s[AES_BLOCK]) {
  for (int i = 0; i < AES_BLOCK; i++) s[i] ^= roundKeys[0][i];
  for (int round = 1; round <= AES_ROUNDS; round++) {
    // SubBytes and ShiftRows: row r moves left by r, so column c takes row r
    // from column c + r.
    uint8_t t[AES_BLOCK];
    for (int c = 0; c < 4; c++)
      for (int r = 0; r < 4; r++) t[4 * c + r] = aesTables.sbox[s[4 * ((c + r) & 3) + r]];
    if (round != AES_ROUNDS) {
      // MixColumns: each byte becomes 2a ^ 3b ^ c ^ d of its column, read
      // from its own row down.
      for (int c = 0; c < 4; c++) {
        uint8_t* col = t + 4 * c;
        uint8_t all = static_cast<uint8_t>(col[0] ^ col[1] ^ col[2] ^ col[3]);
        uint8_t first = col[0];
        for (int r = 0; r < 4; r++) {
          uint8_t next = r == 3 ? first : col[r + 1];
          col[r] = static_cast<uint8_t>(col[r] ^ all ^ AesTimes2(static_cast<uint8_t>(col[r] ^ next)));
        }
      }
    }
    for (int i = 0; i < AES_BLOCK; i++) s[i] = static_cast<uint8_t>(t[i] ^ roundKeys[round][i]);
  }
}

#ifdef QUV_AES_INSTRUCTIONS
__attribute__((target("aes,sse2"))) void EncryptWithInstructions(
    const uint8_t roundKeys[AES_ROUNDS + 1][AES_BLOCK], uint8_t chain[AES_BLOCK], uint8_t* data, size_t blocks) {
  __m128i keys[AES_ROUNDS + 1];
  for (int i = 0; i <= AES_ROUNDS; i++) keys[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(roundKeys[i]));
  __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chain));
  __m128i* p = reinterpret_cast<__m128i*>(data);
  for (; blocks > 0; blocks--, p++) {
    x = _mm_xor_si128(_mm_xor_si128(x, _mm_loadu_si128(p)), keys[0]);
    for (int round = 1; round < AES_ROUNDS; round++) x = _mm_aesenc_si128(x, keys[round]);
    x = _mm_aesenclast_si128(x, keys[AES_ROUNDS]);
    _mm_storeu_si128(p, x);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(chain), x);
}
#endif

}  // namespace

AesEncryptor::AesEncryptor() { BuildAesTables(); }

AesEncryptor::~AesEncryptor() {
  WipeBytes(chain_, sizeof(chain_));
  WipeBytes(roundKeys_, sizeof(roundKeys_));
}

void AesEncryptor::SetKey(const uint8_t key[AES_BLOCK], const uint8_t iv[AES_BLOCK]) {
  CopyBytes(chain_, iv, AES_BLOCK);
  ExpandAesKey(key, roundKeys_);
}

void AesEncryptor::EncryptBlocks(uint8_t* buffer, size_t length) {
  size_t blocks = length / AES_BLOCK;
#ifdef QUV_AES_INSTRUCTIONS
  if (Processor::HasAesInstructions()) {
    EncryptWithInstructions(roundKeys_, chain_, buffer, blocks);
    return;
  }
#endif
  for (; blocks > 0; blocks--, buffer += AES_BLOCK) {
    for (int i = 0; i < AES_BLOCK; i++) buffer[i] ^= chain_[i];
    EncryptBlockPortable(roundKeys_, buffer);
    CopyBytes(chain_, buffer, AES_BLOCK);
  }
}
