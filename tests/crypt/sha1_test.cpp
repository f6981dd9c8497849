#include "crypt/sha1.h"

#include <gtest/gtest.h>

#include "crypt_test_support.h"

namespace {

Bytes Digest(Bytes data, bool version36, size_t pieces = 1) {
  Sha1 sha;
  sha.Init();
  size_t step = (data.size() + pieces - 1) / pieces;
  for (size_t at = 0; at < data.size(); at += step)
    sha.Update(data.data() + at, std::min(step, data.size() - at), version36);
  uint32_t words[5];
  sha.Final(words, version36);
  Bytes out;
  for (uint32_t w : words)
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(w >> shift));
  return out;
}

// FIPS 180 examples; the hash is the same whichever transform is asked for.
TEST(Sha1, PublishedVectors) {
  struct Case {
    Bytes data;
    const char* digest;
  } cases[] = {
      {BytesOf("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {BytesOf(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {BytesOf("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {Bytes(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
  };
  ForBothCodePaths([&] {
    for (const Case& c : cases)
      for (bool version36 : {false, true})
        for (size_t pieces : {1, 3, 1000}) {
          if (pieces > c.data.size() + 1) continue;
          EXPECT_EQ(Digest(c.data, version36, pieces), Hex(c.digest))
              << c.data.size() << " bytes in " << pieces << " pieces, version36 " << version36;
        }
  });
}

// W[64..79] of a piece, each word least significant byte first, worked out
// straight from FIPS 180.
Bytes ScheduleTail(const uint8_t* piece) {
  std::vector<uint32_t> w;
  for (int t = 0; t < 16; t++)
    w.push_back(uint32_t(piece[4 * t]) << 24 | piece[4 * t + 1] << 16 | piece[4 * t + 2] << 8 | piece[4 * t + 3]);
  for (int t = 16; t < 80; t++) {
    uint32_t x = w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16];
    w.push_back(x << 1 | x >> 31);
  }
  Bytes out;
  for (int k = 64; k < 80; k++)
    for (int j = 0; j < 4; j++) out.push_back(static_cast<uint8_t>(w[k] >> (8 * j)));
  return out;
}

// Whole pieces beyond the partly filled block are transformed where they
// stand; before version 36 that leaves W[64..79] in them. A piece that only
// completes the block, or a rest shorter than a piece, is never touched.
TEST(Sha1, OlderTransformLeavesTheScheduleInTheCallersPieces) {
  Bytes data = RandomBytes(200, 7);
  struct Case {
    size_t waiting, length;
    std::vector<size_t> pieces;  // where the overwritten pieces start
  } cases[] = {
      {0, 127, {}},
      {0, 128, {64}},
      {10, 117, {}},
      {10, 120, {54}},
      {63, 200, {1, 65, 129}},
  };
  ForBothCodePaths([&] {
    for (const Case& c : cases)
      for (bool version36 : {false, true}) {
        Bytes start(c.waiting, 'x'), buffer(data.begin(), data.begin() + c.length);
        Bytes expected = buffer;
        if (!version36)
          for (size_t at : c.pieces) {
            Bytes tail = ScheduleTail(buffer.data() + at);
            std::copy(tail.begin(), tail.end(), expected.begin() + at);
          }
        Sha1 sha;
        sha.Init();
        sha.Update(start.data(), start.size(), version36);
        sha.Update(buffer.data(), buffer.size(), version36);
        EXPECT_EQ(buffer, expected) << c.waiting << " waiting, " << c.length << " bytes, version36 " << version36;
      }
  });
}

}  // namespace
