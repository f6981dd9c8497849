// AES-128 decryption (FIPS-197) in CBC mode, for encrypted headers and
// encrypted packed data.
#pragma once

#include "crypt/aes_tables.h"

class AesDecryptor {
 public:
  AesDecryptor();
  ~AesDecryptor();
  AesDecryptor(const AesDecryptor&) = delete;
  AesDecryptor& operator=(const AesDecryptor&) = delete;

  // Prepares the round keys and starts a new chain from `iv`.
  void SetKey(const uint8_t key[AES_BLOCK], const uint8_t iv[AES_BLOCK]);
  // Drops the key: `mode` 0, round keys and chain overwritten with zeros.
  void Clear();
  // Decrypts the whole 16-byte blocks of the buffer in place, continuing the
  // chain of the previous call; bytes after the last whole block are left
  // alone. Returns the number of bytes decrypted.
  int DecryptBlocks(uint8_t* buffer, int length);

  int mode = 0;  // 1 once SetKey ran
  // The last ciphertext block decrypted (the IV at first).
  uint8_t chain[AES_BLOCK] = {};
  // The expanded key with InvMixColumns applied to round keys 1 to 9, so that
  // decryption runs as the equivalent inverse cipher: round key 10 first,
  // round key 0 last. The AES instructions take the same keys.
  uint8_t roundKeys[AES_ROUNDS + 1][AES_BLOCK] = {};
};
