// Decryption in the packed-data pipe: whole blocks covering what arrived, the
// chain carried from one read to the next.
#include <gtest/gtest.h>

#include "crypt/key_cache.h"
#include "pack/aes_encryptor.h"
#include "test_files.h"
#include "unpack/unpack_io.h"

namespace {

// "secret12" with this salt and the transform before version 36: key and IV
// as worked out by tests/crypt/key_vectors.py.
const uint8_t SALT[SALT_SIZE] = {0x5A, 0x17, 0x00, 0xC3, 0x81, 0x42, 0xFE, 0x09};
const uint8_t KEY[16] = {0x17, 0x59, 0xC8, 0x28, 0xE5, 0x5F, 0x57, 0x84, 0x0C, 0x0E, 0xDB, 0x90, 0xFF, 0x83, 0x2F, 0x8C};
const uint8_t IV[16] = {0xB6, 0x37, 0x5D, 0xDD, 0xEB, 0x84, 0x47, 0x37, 0x0C, 0x6B, 0x7F, 0xE0, 0xBE, 0xC1, 0xA0, 0xF1};

Bytes Encrypt(Bytes data) {
  AesEncryptor aes;
  aes.SetKey(KEY, IV);
  aes.EncryptBlocks(data.data(), data.size());
  return data;
}

TEST(UnpackIODecryption, ShortDeliveryDecryptsTheBlocksCoveringIt) {
  Bytes plain = RandomBytes(48, 1), cipher = Encrypt(plain);
  UnpackIO pipe;
  pipe.SetDecryption(29, "secret12", SALT, false);

  // 20 bytes arrive; the buffer already holds the rest of the second block
  // (as the decoder's buffer holds whatever it held), so 32 bytes decrypt.
  Bytes buffer(64, 0xEE);
  std::copy(cipher.begin() + 20, cipher.begin() + 32, buffer.begin() + 20);
  pipe.SetMemoryInput(cipher.data(), 20);
  EXPECT_EQ(pipe.ReadPacked(buffer.data(), 64), 20);
  EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + 32, buffer.begin()));
  EXPECT_EQ(buffer[32], 0xEE);

  // The next read goes on from the last block decrypted.
  pipe.SetMemoryInput(cipher.data() + 32, 16);
  EXPECT_EQ(pipe.ReadPacked(buffer.data(), 16), 16);
  EXPECT_TRUE(std::equal(plain.begin() + 32, plain.end(), buffer.begin()));

  // Nothing arrives: nothing is decrypted.
  Bytes before = buffer;
  EXPECT_EQ(pipe.ReadPacked(buffer.data(), 16), 0);
  EXPECT_EQ(buffer, before);
}

TEST(UnpackIODecryption, NeverDecryptsBeyondTheRequest) {
  Bytes plain = RandomBytes(32, 2), cipher = Encrypt(plain);
  UnpackIO pipe;
  pipe.SetDecryption(29, "secret12", SALT, false);
  Bytes buffer = cipher;
  pipe.SetMemoryInput(cipher.data(), 20);
  // A request that is no multiple of 16 (no caller makes one): the second
  // block would reach past it and stays as it is.
  EXPECT_EQ(pipe.ReadPacked(buffer.data(), 24), 20);
  EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + 16, buffer.begin()));
  EXPECT_TRUE(std::equal(cipher.begin() + 16, cipher.end(), buffer.begin() + 16));
}

TEST(UnpackIODecryption, OnlyEncryptedEntriesWithAPasswordAreDecrypted) {
  Bytes cipher = Encrypt(RandomBytes(16, 3));
  for (auto [method, password] : {std::pair<uint8_t, const char*>{0, "secret12"}, {29, ""}}) {
    UnpackIO pipe;
    pipe.SetDecryption(method, password, SALT, false);
    Bytes buffer(16);
    pipe.SetMemoryInput(cipher.data(), 16);
    EXPECT_EQ(pipe.ReadPacked(buffer.data(), 16), 16);
    EXPECT_EQ(buffer, cipher);
  }
}

}  // namespace
