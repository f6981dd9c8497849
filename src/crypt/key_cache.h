// The key and IV of an encrypted archive, derived from the password and an
// 8-byte salt with 262,144 rounds of SHA-1, and the cache that saves most of
// these derivations: every encrypted header and usually many entries repeat
// the same password and salt.
#pragma once

#include "crypt/aes_decryptor.h"

constexpr int SALT_SIZE = 8;

struct DerivedKey {
  uint8_t key[AES_BLOCK];
  uint8_t iv[AES_BLOCK];
};

// Four process-wide entries, replaced in turn, oldest first, whether or not
// they were used since.
class KeyCache {
 public:
  struct Entry {
    DerivedKey derived;
    char password[PASSWORD_SIZE];
    bool hasSalt;
    uint8_t salt[SALT_SIZE];
    bool version36;
  };
  static constexpr int SLOTS = 4;

  // The key for the password (at most PASSWORD_SIZE - 1 bytes are compared
  // and kept) and salt (null for none), derived or taken from the cache.
  const DerivedKey& Get(const char* password, const uint8_t* salt, bool version36);
  // Overwrites every entry (passwords and keys) with zeros.
  void Wipe();

  Entry entries[SLOTS];
  int nextSlot;
};
extern KeyCache keyCache;

// The derivation itself, without the cache. `version36` selects the SHA-1
// transform of the archive's version (see sha1.h).
void DeriveKey(const char* password, const uint8_t* salt, bool version36, DerivedKey* out);

// Sets up the decryptor with the key for the password and salt. Does nothing
// for an empty password or a legacy entry (unpack version below 29, whose
// encryption is not supported): the decryptor is left as it was.
void SetKeyFromPassword(AesDecryptor& decryptor, const char* password, const uint8_t* salt, bool version36,
                        bool legacy);
