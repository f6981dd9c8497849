// AES-128 encryption (FIPS-197) in CBC mode: the inverse of AesDecryptor,
// for the packer's encrypted entries, headers and comments.
#pragma once

#include "crypt/aes_tables.h"

class AesEncryptor {
 public:
  AesEncryptor();
  ~AesEncryptor();
  AesEncryptor(const AesEncryptor&) = delete;
  AesEncryptor& operator=(const AesEncryptor&) = delete;

  // Expands the key and starts a new chain from `iv`.
  void SetKey(const uint8_t key[AES_BLOCK], const uint8_t iv[AES_BLOCK]);
  // Encrypts the whole 16-byte blocks of the buffer in place, continuing the
  // chain; the caller pads to a whole block.
  void EncryptBlocks(uint8_t* buffer, size_t length);

 private:
  uint8_t chain_[AES_BLOCK] = {};
  uint8_t roundKeys_[AES_ROUNDS + 1][AES_BLOCK] = {};
};
