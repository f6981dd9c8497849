#include "crypt/key_cache.h"

#include <gtest/gtest.h>

#include <string>

#include "crypt_test_support.h"

namespace {

const uint8_t SALT[SALT_SIZE] = {0x5A, 0x17, 0x00, 0xC3, 0x81, 0x42, 0xFE, 0x09};

// Made by key_vectors.py beside this file (Python's hashlib and a model of
// the older transform written on its own). The 8-character password with a
// salt hashes 24 bytes a round, which never reach a whole piece beyond the
// block, so both versions give one key; the 40-character one (88 bytes) does.
struct Vector {
  const char* password;
  bool salted;
  bool version36;
  uint8_t key[16];
  uint8_t iv[16];
} const VECTORS[] = {
    {"secret12", true, false,
     {0x17, 0x59, 0xC8, 0x28, 0xE5, 0x5F, 0x57, 0x84, 0x0C, 0x0E, 0xDB, 0x90, 0xFF, 0x83, 0x2F, 0x8C},
     {0xB6, 0x37, 0x5D, 0xDD, 0xEB, 0x84, 0x47, 0x37, 0x0C, 0x6B, 0x7F, 0xE0, 0xBE, 0xC1, 0xA0, 0xF1}},
    {"secret12", true, true,
     {0x17, 0x59, 0xC8, 0x28, 0xE5, 0x5F, 0x57, 0x84, 0x0C, 0x0E, 0xDB, 0x90, 0xFF, 0x83, 0x2F, 0x8C},
     {0xB6, 0x37, 0x5D, 0xDD, 0xEB, 0x84, 0x47, 0x37, 0x0C, 0x6B, 0x7F, 0xE0, 0xBE, 0xC1, 0xA0, 0xF1}},
    {"secret12", false, false,
     {0x59, 0xB9, 0xCA, 0x83, 0x8B, 0x1D, 0x80, 0x59, 0x33, 0x08, 0xCE, 0x7D, 0x69, 0xC5, 0x90, 0xE7},
     {0x13, 0x3A, 0x7C, 0xAF, 0x07, 0x77, 0xD7, 0x93, 0x80, 0x14, 0x4C, 0x86, 0x47, 0x4B, 0x76, 0x29}},
    {"secret12", false, true,
     {0x59, 0xB9, 0xCA, 0x83, 0x8B, 0x1D, 0x80, 0x59, 0x33, 0x08, 0xCE, 0x7D, 0x69, 0xC5, 0x90, 0xE7},
     {0x13, 0x3A, 0x7C, 0xAF, 0x07, 0x77, 0xD7, 0x93, 0x80, 0x14, 0x4C, 0x86, 0x47, 0x4B, 0x76, 0x29}},
    {"Correct horse battery staple, twice: ok!", true, false,
     {0xEE, 0xBE, 0x3C, 0x3F, 0xFA, 0x38, 0x90, 0xF6, 0xBF, 0x23, 0x0C, 0x3F, 0xC9, 0x6F, 0x49, 0x38},
     {0x45, 0x44, 0xCA, 0xFE, 0xAF, 0xE1, 0xE2, 0x89, 0x95, 0xAE, 0x24, 0xC1, 0x76, 0x07, 0xE6, 0xDF}},
    {"Correct horse battery staple, twice: ok!", true, true,
     {0x10, 0x3E, 0x00, 0x05, 0xAB, 0xD2, 0x2C, 0x22, 0xAA, 0xE8, 0xDE, 0x00, 0x28, 0x1B, 0x06, 0x9E},
     {0x45, 0xED, 0xCC, 0xCE, 0x9F, 0x24, 0x5E, 0xE6, 0x4F, 0xB4, 0xFF, 0x35, 0x62, 0xFB, 0xFE, 0x91}},
    // UTF-8 is the ANSI code page here; the password is hashed as UTF-16.
    {"p\xc3\xa4ssw\xc3\xb6rd", true, true,
     {0x36, 0x70, 0x59, 0xE2, 0x4C, 0x00, 0x34, 0xAF, 0x5B, 0x2F, 0x03, 0xC1, 0x6C, 0x72, 0x56, 0xE7},
     {0x25, 0x5A, 0x99, 0xD5, 0x47, 0xFF, 0x8D, 0x20, 0x9F, 0xE3, 0xB7, 0xEE, 0x34, 0xA7, 0x8D, 0xC0}},
};

Bytes Of(const uint8_t (&b)[16]) { return Bytes(b, b + 16); }

TEST(KeyDerivation, IndependentlyComputedKeys) {
  ForBothCodePaths([] {
    for (const Vector& v : VECTORS) {
      DerivedKey derived;
      DeriveKey(v.password, v.salted ? SALT : nullptr, v.version36, &derived);
      EXPECT_EQ(Of(derived.key), Of(v.key)) << v.password << " salted " << v.salted << " version36 " << v.version36;
      EXPECT_EQ(Of(derived.iv), Of(v.iv)) << v.password << " salted " << v.salted << " version36 " << v.version36;
    }
  });
}

class KeyCacheTest : public ::testing::Test {
 protected:
  void SetUp() override { keyCache.Wipe(); }
  void TearDown() override { keyCache.Wipe(); }
};

TEST_F(KeyCacheTest, RepeatedDerivationIsALookup) {
  const DerivedKey& first = *keyCache.Get("secret12", SALT, true);
  EXPECT_EQ(Of(first.key), Of(VECTORS[1].key));
  EXPECT_EQ(keyCache.nextSlot, 1);
  // Mark the stored key: a second request that hashed would not return it.
  keyCache.entries[0].derived.key[0] ^= 0xFF;
  const DerivedKey& second = *keyCache.Get("secret12", SALT, true);
  EXPECT_EQ(&second, &keyCache.entries[0].derived);
  EXPECT_EQ(second.key[0], VECTORS[1].key[0] ^ 0xFF);
  EXPECT_EQ(keyCache.nextSlot, 1);

  // Another version, no salt, another password: each its own entry.
  keyCache.Get("secret12", SALT, false);
  keyCache.Get("secret12", nullptr, true);
  keyCache.Get("secret13", SALT, true);
  EXPECT_EQ(keyCache.nextSlot, 0);
  EXPECT_EQ(Of(keyCache.entries[2].derived.key), Of(VECTORS[3].key));
}

TEST_F(KeyCacheTest, EntriesAreReplacedInTurn) {
  uint8_t salts[5][SALT_SIZE] = {};
  for (int i = 0; i < 5; i++) salts[i][0] = static_cast<uint8_t>(i + 1);
  for (int i = 0; i < 5; i++) keyCache.Get("pw", salts[i], true);
  // The fifth replaced the first; asking for the first again replaces the
  // second, although the first was the oldest only by creation.
  EXPECT_EQ(keyCache.entries[0].salt[0], 5);
  keyCache.Get("pw", salts[0], true);
  EXPECT_EQ(keyCache.entries[1].salt[0], 1);
  EXPECT_EQ(keyCache.entries[2].salt[0], 3);
  EXPECT_EQ(keyCache.nextSlot, 2);
}

TEST_F(KeyCacheTest, EmptyPasswordOrLegacyEntryLeavesTheDecryptorAlone) {
  AesDecryptor aes;
  SetKeyFromPassword(aes, "", SALT, true, false);
  SetKeyFromPassword(aes, "secret12", SALT, true, true);
  EXPECT_EQ(aes.mode, 0);
  EXPECT_EQ(keyCache.nextSlot, 0);

  SetKeyFromPassword(aes, "secret12", SALT, true, false);
  EXPECT_EQ(aes.mode, 1);
  EXPECT_EQ(Bytes(aes.chain, aes.chain + 16), Of(VECTORS[1].iv));
}

TEST_F(KeyCacheTest, APasswordThatWouldBeCutMakesNoKey) {
  // The conversion stops at a byte that is not UTF-8, and 128 bytes do not
  // fit: a key from what was converted would open the archive of "caf" or of
  // the first 127 bytes.
  std::string tooLong(PASSWORD_SIZE, 'x');
  for (const char* password : {"caf\xe9", "caf\xe9s", "caf\xc3", tooLong.c_str()}) {
    AesDecryptor aes;
    SetKeyFromPassword(aes, "caf", SALT, true, false);
    SetKeyFromPassword(aes, password, SALT, true, false);
    // The key held before is gone as well: nothing decrypts with it.
    EXPECT_EQ(aes.mode, 0) << password;
    EXPECT_EQ(Bytes(aes.roundKeys[0], aes.roundKeys[0] + 16), Bytes(16, 0)) << password;
    EXPECT_EQ(keyCache.Get(password, SALT, true), nullptr) << password;
    DerivedKey derived;
    EXPECT_FALSE(DeriveKey(password, SALT, true, &derived)) << password;
  }
  // Only "caf" was stored; 127 bytes are the most that convert.
  EXPECT_EQ(keyCache.nextSlot, 1);
  tooLong.pop_back();
  EXPECT_NE(keyCache.Get(tooLong.c_str(), SALT, true), nullptr);
}

}  // namespace
