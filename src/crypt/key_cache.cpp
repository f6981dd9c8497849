#include "crypt/key_cache.h"

#include "crypt/sha1.h"
#include "support/memory.h"
#include "support/text.h"

ZERO_FILLED KeyCache keyCache;

namespace {

constexpr uint32_t ROUNDS = 0x40000;
// An IV byte is taken every ROUNDS / 16 rounds.
constexpr uint32_t IV_STEP = ROUNDS / AES_BLOCK;
// UTF-16 units of the password that take part.
constexpr int PASSWORD_UNITS = PASSWORD_SIZE - 1;

bool SameSalt(const KeyCache::Entry& entry, const uint8_t* salt) {
  if (salt == nullptr) return !entry.hasSalt;
  return entry.hasSalt && BytesEqual(entry.salt, salt, SALT_SIZE) == 0;
}

// The UTF-16 units of the password; false when it does not convert whole.
bool ConvertPassword(const char* password, wchar (&wide)[PASSWORD_UNITS + 1]) {
  // Not one byte beyond the password buffer is read.
  size_t length = 0;
  while (length < PASSWORD_SIZE && password[length] != 0) length++;
  return length < PASSWORD_SIZE && AnsiToWide(password, wide, PASSWORD_UNITS + 1);
}

}  // namespace

bool PasswordConvertsWhole(const char* password) {
  wchar wide[PASSWORD_UNITS + 1];
  bool whole = ConvertPassword(password, wide);
  WipeBytes(wide, sizeof(wide));
  return whole;
}

bool DeriveKey(const char* password, const uint8_t* salt, bool version36, DerivedKey* out) {
  wchar wide[PASSWORD_UNITS + 1];
  if (!ConvertPassword(password, wide)) {
    WipeBytes(wide, sizeof(wide));
    return false;
  }
  wide[PASSWORD_UNITS] = 0;
  // The units low byte first, then the salt. Hashed again in every round
  // from this one buffer, which the older transform overwrites (sha1.h).
  uint8_t message[2 * PASSWORD_UNITS + SALT_SIZE];
  size_t length = 0;
  for (int i = 0; wide[i] != 0; i++) {
    message[length++] = static_cast<uint8_t>(wide[i]);
    message[length++] = static_cast<uint8_t>(wide[i] >> 8);
  }
  if (salt != nullptr) {
    CopyBytes(message + length, salt, SALT_SIZE);
    length += SALT_SIZE;
  }

  Sha1 sha;
  sha.Init();
  uint32_t words[5];
  for (uint32_t i = 0; i < ROUNDS; i++) {
    sha.Update(message, length, version36);
    uint8_t counter[3] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i >> 16)};
    sha.Update(counter, 3, version36);
    if (i % IV_STEP == 0) {
      Sha1 copy = sha;
      copy.Final(words, version36);
      out->iv[i / IV_STEP] = static_cast<uint8_t>(words[4]);
    }
  }
  sha.Final(words, version36);
  for (int k = 0; k < 4; k++)
    for (int j = 0; j < 4; j++) out->key[4 * k + j] = static_cast<uint8_t>(words[k] >> (8 * j));
  WipeBytes(wide, sizeof(wide));
  WipeBytes(message, sizeof(message));
  WipeBytes(words, sizeof(words));
  return true;
}

const DerivedKey* KeyCache::Get(const char* password, const uint8_t* salt, bool version36) {
  // Before the lookup: an entry keeps at most PASSWORD_SIZE - 1 bytes, which
  // would match a longer password that begins with them.
  if (!PasswordConvertsWhole(password)) return nullptr;
  // An entry without a password was never filled.
  for (Entry& entry : entries)
    if (entry.password[0] != 0 && TextsEqualN(entry.password, password, PASSWORD_SIZE - 1) == 0 && SameSalt(entry, salt) &&
        entry.version36 == version36)
      return &entry.derived;
  Entry& entry = entries[nextSlot];
  nextSlot = (nextSlot + 1) % SLOTS;
  CopyTextBounded(entry.password, password, PASSWORD_SIZE);
  entry.hasSalt = salt != nullptr;
  if (salt != nullptr) CopyBytes(entry.salt, salt, SALT_SIZE);
  entry.version36 = version36;
  // Converts whole: checked above.
  DeriveKey(entry.password, salt, version36, &entry.derived);
  return &entry.derived;
}

void KeyCache::Wipe() {
  WipeBytes(entries, sizeof(entries));
  nextSlot = 0;
}

void SetKeyFromPassword(AesDecryptor& decryptor, const char* password, const uint8_t* salt, bool version36,
                        bool legacy) {
  if (password[0] == 0 || legacy) return;
  const DerivedKey* derived = keyCache.Get(password, salt, version36);
  if (derived == nullptr) {
    decryptor.Clear();
    return;
  }
  decryptor.SetKey(derived->key, derived->iv);
}
