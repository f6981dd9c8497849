/*
 * Tests how PackEncryption seals headers and streams data, checked by decrypting with a key
 * rebuilt from the password and the salt. A sealed header is an 8-byte salt followed by its bytes
 * padded to whole 16-byte blocks. Data runs as one chain from BeginData, which fills in its salt,
 * through WriteData, whose sink only ever receives whole blocks, to FinishData, which pads the
 * tail and returns the total.
 */
#include "pack/pack_encryption.h"

#include <gtest/gtest.h>

#include "test_files.h"

namespace {

Bytes DecryptWith(const char* password, const uint8_t* salt, Bytes data) {
  AesDecryptor aes;
  SetKeyFromPassword(aes, password, salt, false, false);
  // Decrypts in place over the copy, so the returned bytes are the plaintext, padding included.
  aes.DecryptBlocks(data.data(), static_cast<int>(data.size()));
  return data;
}

TEST(PackEncryption, HeadersShareTheSaltAndEachStartsItsOwnChain) {
  PackEncryption encryption;
  ASSERT_TRUE(encryption.Start("pw"));
  Bytes first = RandomBytes(20, 1), second = RandomBytes(32, 2);
  Bytes a = encryption.SealHeader(first), b = encryption.SealHeader(second);
  // 20 bytes pad up to two blocks (32), and 32 bytes need no padding, so both headers are 8 + 32.
  ASSERT_EQ(a.size(), 8u + 32u);
  ASSERT_EQ(b.size(), 8u + 32u);
  // Equal first 8 bytes: both headers carry the salt chosen by Start.
  EXPECT_TRUE(std::equal(a.begin(), a.begin() + 8, b.begin()));
  Bytes padded = first;
  padded.resize(32, 0);
  EXPECT_EQ(DecryptWith("pw", a.data(), Bytes(a.begin() + 8, a.end())), padded);
  EXPECT_EQ(DecryptWith("pw", b.data(), Bytes(b.begin() + 8, b.end())), second);
}

TEST(PackEncryption, APasswordThatWouldBeCutEncryptsNothing) {
  PackEncryption encryption;
  // With a byte outside ASCII, Start refuses the password rather than keep part of it.
  EXPECT_FALSE(encryption.Start("caf\xe9"));
}

TEST(PackEncryption, DataInAnyPiecesIsOneChainPaddedToWholeBlocks) {
  PackEncryption encryption;
  ASSERT_TRUE(encryption.Start("pw"));
  Bytes plain = RandomBytes(200003, 3);
  uint8_t salt[SALT_SIZE], other[SALT_SIZE];
  Bytes out;
  auto sink = [&](const uint8_t* p, size_t n) {
    EXPECT_EQ(n % 16, 0u);
    out.insert(out.end(), p, p + n);
  };
  ASSERT_TRUE(encryption.BeginData(salt));
  size_t at = 0;
  // The pieces cover 170049 bytes, among them an empty write and block-straddling sizes; the
  // remaining 29954 go in one write below.
  for (size_t piece : {0, 1, 15, 16, 17, 70000, 100000})
    if (at < plain.size()) {
      size_t n = std::min(piece, plain.size() - at);
      encryption.WriteData(plain.data() + at, n, sink);
      at += n;
    }
  encryption.WriteData(plain.data() + at, plain.size() - at, sink);
  // 200003 bytes round up to 12501 blocks of 16, which is 200016.
  EXPECT_EQ(encryption.FinishData(sink), 200016u);
  Bytes expected = plain;
  expected.resize(out.size(), 0);
  EXPECT_EQ(DecryptWith("pw", salt, out), expected);

  ASSERT_TRUE(encryption.BeginData(other));
  EXPECT_NE(Bytes(salt, salt + 8), Bytes(other, other + 8));
  // A chain with no data writes no padding block, so the total is 0.
  EXPECT_EQ(encryption.FinishData(sink), 0u);
}

}  // namespace
