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

  // The key for the password and salt (null for none), derived or taken
  // from the cache; null, with nothing stored, when the password does not
  // convert whole (PasswordConvertsWhole).
  const DerivedKey* Get(const char* password, const uint8_t* salt, bool version36);
  // Overwrites every entry (passwords and keys) with zeros.
  void Wipe();

  Entry entries[SLOTS];
  int nextSlot;
};
extern KeyCache keyCache;

// True when every byte of the password takes part in its key: it has at most
// PASSWORD_SIZE - 1 bytes and the ANSI code page (UTF-8 on POSIX) converts
// all of them. A conversion that stopped early would leave a shorter
// password, which opens what that shorter one locked; no key is made from it.
bool PasswordConvertsWhole(const char* password);

// The derivation itself, without the cache. `version36` selects the SHA-1
// transform of the archive's version (see sha1.h). False, with `out` left
// alone, when the password does not convert whole.
bool DeriveKey(const char* password, const uint8_t* salt, bool version36, DerivedKey* out);

// Sets up the decryptor with the key for the password and salt. Does nothing
// for an empty password or a legacy entry (unpack version below 29, whose
// encryption is not supported): the decryptor is left as it was. For a
// password that does not convert whole the decryptor is cleared, so that its
// data fails as with a wrong password.
void SetKeyFromPassword(AesDecryptor& decryptor, const char* password, const uint8_t* salt, bool version36,
                        bool legacy);
