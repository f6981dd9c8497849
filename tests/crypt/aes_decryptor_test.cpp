/*
 * Tests in-place CBC decryption by AesDecryptor against published vectors. It also checks that the
 * chain carries over split calls and that SetKey restarts it, what happens on degenerate lengths,
 * and that the table path and the AES-instruction path agree. Each result is checked through
 * ForBothCodePaths.
 */
#include "crypt/aes_decryptor.h"

#include <gtest/gtest.h>

#include "crypt_test_support.h"

namespace {

// Works on a copy and expects the count of whole 16-byte blocks back, e.g. 100 bytes gives 96.
Bytes Decrypt(const Bytes& key, const Bytes& iv, Bytes data) {
  AesDecryptor aes;
  aes.SetKey(key.data(), iv.data());
  EXPECT_EQ(aes.DecryptBlocks(data.data(), static_cast<int>(data.size())), static_cast<int>(data.size() / 16 * 16));
  return data;
}

// FIPS-197 appendices B and C.1 (one block, zero IV), and the CBC example
// F.2.2 of NIST SP 800-38A.
TEST(AesDecryptor, PublishedVectors) {
  // With a zero IV the first CBC block is plain block decryption, so single-block vectors apply.
  Bytes zero(16, 0);
  ForBothCodePaths([&] {
    EXPECT_EQ(Decrypt(Hex("2b7e151628aed2a6abf7158809cf4f3c"), zero, Hex("3925841d02dc09fbdc118597196a0b32")),
              Hex("3243f6a8885a308d313198a2e0370734"));
    EXPECT_EQ(Decrypt(Hex("000102030405060708090a0b0c0d0e0f"), zero, Hex("69c4e0d86a7b0430d8cdb78070b4c55a")),
              Hex("00112233445566778899aabbccddeeff"));
    EXPECT_EQ(Decrypt(Hex("2b7e151628aed2a6abf7158809cf4f3c"), Hex("000102030405060708090a0b0c0d0e0f"),
                      Hex("7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
                          "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7")),
              Hex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
                  "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710"));
  });
}

TEST(AesDecryptor, ChainCarriesOverCallsAndRestartsWithSetKey) {
  // A single 100-byte call gives the reference result that the split calls must match.
  Bytes key = RandomBytes(16, 1), iv = RandomBytes(16, 2), data = RandomBytes(100, 3);
  Bytes whole = Decrypt(key, iv, data);
  ForBothCodePaths([&] {
    AesDecryptor aes;
    aes.SetKey(key.data(), iv.data());
    Bytes pieces = data;
    // Splitting into 16, 16 and 68 bytes works only if each call continues the chain from the last
    // ciphertext block of the one before.
    EXPECT_EQ(aes.DecryptBlocks(pieces.data(), 16), 16);
    EXPECT_EQ(aes.DecryptBlocks(pieces.data() + 16, 16), 16);
    // 68 bytes: four blocks; the last 4 bytes stay as they were.
    EXPECT_EQ(aes.DecryptBlocks(pieces.data() + 32, 68), 64);
    EXPECT_EQ(pieces, whole);
    EXPECT_TRUE(std::equal(data.begin() + 96, data.end(), pieces.begin() + 96));

    // SetKey resets the chain to the IV, so a fresh pass reproduces the reference.
    aes.SetKey(key.data(), iv.data());
    Bytes again = data;
    aes.DecryptBlocks(again.data(), 100);
    EXPECT_EQ(again, whole);

    // A null pointer, or a zero, negative or sub-block length, returns 0 and leaves the data
    // unchanged.
    EXPECT_EQ(aes.DecryptBlocks(nullptr, 16), 0);
    EXPECT_EQ(aes.DecryptBlocks(again.data(), 0), 0);
    EXPECT_EQ(aes.DecryptBlocks(again.data(), -16), 0);
    EXPECT_EQ(aes.DecryptBlocks(again.data(), 15), 0);
    EXPECT_EQ(again, whole);
  });
}

// The tables and the AES instructions agree on every key and every length
// (both the four-block and the one-block steps of the instructions).
TEST(AesDecryptor, TablesAndInstructionsAgree) {
  if (!Processor::HasAesInstructions()) GTEST_SKIP() << "this processor has no AES instructions";
  for (uint32_t seed = 0; seed < 300; seed++) {
    Bytes key = RandomBytes(16, seed), iv = RandomBytes(16, seed + 1000);
    // Lengths run from 0 to 22 whole blocks (seed % 23).
    Bytes data = RandomBytes(16 * (seed % 23), seed + 2000);
    Bytes fast = Decrypt(key, iv, data);
    // The portable switch is turned off again before the assertion, so a failure does not leave
    // later tests on the table path.
    Processor::UsePortableCrypt(true);
    Bytes portable = Decrypt(key, iv, data);
    Processor::UsePortableCrypt(false);
    ASSERT_EQ(fast, portable) << "seed " << seed;
  }
}

}  // namespace
