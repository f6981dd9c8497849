/*
 * Checks AES encryption against published vectors and against the decryptor. The `Encrypt` helper
 * runs one encryptor over a copy of the data. The round-trip test switches
 * `Processor::UsePortableCrypt` between the encrypt and decrypt steps, so each side may run a
 * different code path.
 */
#include "pack/aes_encryptor.h"

#include <gtest/gtest.h>

#include "crypt/aes_decryptor.h"
#include "crypt/crypt_test_support.h"

namespace {

// `data` is taken by value and encrypted in place, so the caller's buffer stays plaintext. The
// length must be a multiple of 16.
Bytes Encrypt(const Bytes& key, const Bytes& iv, Bytes data) {
  AesEncryptor aes;
  aes.SetKey(key.data(), iv.data());
  aes.EncryptBlocks(data.data(), data.size());
  return data;
}

// FIPS-197 appendices B and C.1, and the CBC example F.2.1 of NIST SP 800-38A.
TEST(AesEncryptor, PublishedVectors) {
  Bytes zero(16, 0);
  // With a zero IV, CBC encryption of a single block equals the bare block cipher, so the
  // single-block FIPS-197 vectors apply unchanged.
  ForBothCodePaths([&] {
    EXPECT_EQ(Encrypt(Hex("2b7e151628aed2a6abf7158809cf4f3c"), zero, Hex("3243f6a8885a308d313198a2e0370734")),
              Hex("3925841d02dc09fbdc118597196a0b32"));
    EXPECT_EQ(Encrypt(Hex("000102030405060708090a0b0c0d0e0f"), zero, Hex("00112233445566778899aabbccddeeff")),
              Hex("69c4e0d86a7b0430d8cdb78070b4c55a"));
    EXPECT_EQ(Encrypt(Hex("2b7e151628aed2a6abf7158809cf4f3c"), Hex("000102030405060708090a0b0c0d0e0f"),
                      Hex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
                          "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710")),
              Hex("7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
                  "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"));
  });
}

TEST(AesEncryptor, DecryptorUndoesItWithEitherCode) {
  for (uint32_t seed = 0; seed < 100; seed++) {
    Bytes key = RandomBytes(16, seed), iv = RandomBytes(16, seed + 500);
    Bytes plain = RandomBytes(16 * (seed % 9 + 1), seed + 900);
    // Encryption takes the portable path when seed % 2 == 0 and decryption when seed % 3 == 0;
    // over seeds 0..5 all four pairings occur.
    Processor::UsePortableCrypt(seed % 2 == 0);
    Bytes data = Encrypt(key, iv, plain);
    Processor::UsePortableCrypt(seed % 3 == 0);
    AesDecryptor aes;
    aes.SetKey(key.data(), iv.data());
    aes.DecryptBlocks(data.data(), static_cast<int>(data.size()));
    // Reset before the assertion, since a failing ASSERT returns and would otherwise leave the
    // portable path on for later tests.
    Processor::UsePortableCrypt(false);
    ASSERT_EQ(data, plain) << "seed " << seed;
  }
}

}  // namespace
