#include "crypt/aes_tables.h"

#include "support/byte_order.h"

ZERO_FILLED AesTables aesTables;

namespace {

uint8_t Multiply(uint8_t a, uint8_t b) {
  uint8_t product = 0;
  for (; b != 0; b >>= 1, a = AesTimes2(a))
    if ((b & 1) != 0) product ^= a;
  return product;
}

inline uint32_t RotateLeft(uint32_t x, int n) { return x << n | x >> (32 - n); }

}  // namespace

void BuildAesTables() {
  if (aesTables.sbox[0] != 0) return;
  // Powers of the generator 3 run through every non-zero element, so
  // log and exp give every inverse: 1/x = 3^(255 - log x).
  uint8_t exp[256], log[256];
  uint8_t p = 1;
  for (int i = 0; i < 255; i++) {
    exp[i] = p;
    log[p] = static_cast<uint8_t>(i);
    p = static_cast<uint8_t>(p ^ AesTimes2(p));
  }
  for (int x = 0; x < 256; x++) {
    uint8_t inverse = x == 0 ? 0 : exp[(255 - log[x]) % 255];
    // The affine transform: b ^ rot1(b) ^ rot2(b) ^ rot3(b) ^ rot4(b) ^ 0x63.
    uint32_t b = inverse * 0x0101u;
    uint8_t s = static_cast<uint8_t>(inverse ^ b >> 7 ^ b >> 6 ^ b >> 5 ^ b >> 4 ^ 0x63);
    aesTables.sbox[x] = s;
    aesTables.inverseSbox[s] = static_cast<uint8_t>(x);
  }
  for (int x = 0; x < 256; x++) {
    uint8_t v = aesTables.inverseSbox[x];
    uint32_t column = Multiply(v, 0x0E) | Multiply(v, 0x09) << 8 | Multiply(v, 0x0D) << 16 |
                      static_cast<uint32_t>(Multiply(v, 0x0B)) << 24;
    aesTables.decrypt[0][x] = column;
    for (int r = 1; r < 4; r++) aesTables.decrypt[r][x] = RotateLeft(column, 8 * r);
  }
}

uint32_t InverseMixColumn(uint32_t column) {
  const AesTables& t = aesTables;
  // decrypt[r] undoes the S-box first, so the S-box goes in front.
  return t.decrypt[0][t.sbox[column & 0xFF]] ^ t.decrypt[1][t.sbox[(column >> 8) & 0xFF]] ^
         t.decrypt[2][t.sbox[(column >> 16) & 0xFF]] ^ t.decrypt[3][t.sbox[column >> 24]];
}

void ExpandAesKey(const uint8_t key[AES_BLOCK], uint8_t roundKeys[AES_ROUNDS + 1][AES_BLOCK]) {
  uint32_t w[4 * (AES_ROUNDS + 1)];
  for (int i = 0; i < 4; i++) w[i] = Load32(key + 4 * i);
  uint8_t roundConstant = 1;
  for (int i = 4; i < 4 * (AES_ROUNDS + 1); i++) {
    uint32_t t = w[i - 1];
    if (i % 4 == 0) {
      // RotWord then SubWord; bytes of a little-endian word, so the rotation
      // moves byte 1 to byte 0.
      t = RotateLeft(t, 24);
      t = aesTables.sbox[t & 0xFF] | aesTables.sbox[(t >> 8) & 0xFF] << 8 |
          aesTables.sbox[(t >> 16) & 0xFF] << 16 | static_cast<uint32_t>(aesTables.sbox[t >> 24]) << 24;
      t ^= roundConstant;
      roundConstant = AesTimes2(roundConstant);
    }
    w[i] = w[i - 4] ^ t;
  }
  for (int i = 0; i < 4 * (AES_ROUNDS + 1); i++) Store32(roundKeys[i / 4] + 4 * (i % 4), w[i]);
}
