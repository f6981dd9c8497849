// The AES tables (FIPS-197) and the key expansion, shared by the decryptor of
// the core and the packer's encryptor.
//
// The tables are computed from GF(2^8) arithmetic with the polynomial 0x11B
// instead of being stored: 6.5 KB of constants would be a large part of the
// module, the computation takes microseconds.
#pragma once

#include "support/types.h"

constexpr int AES_BLOCK = 16;
constexpr int AES_ROUNDS = 10;  // AES-128

struct AesTables {
  uint8_t sbox[256];
  uint8_t inverseSbox[256];
  // The inverse round as four lookups: decrypt[r][x] is InvMixColumns of the
  // column that holds InvSubBytes(x) in row r and zeros elsewhere, rows as
  // bytes of a little-endian word.
  uint32_t decrypt[4][256];
};
extern AesTables aesTables;

// Fills aesTables unless that was done (its first S-box entry is never 0).
void BuildAesTables();

// The FIPS-197 key expansion of a 128-bit key into 11 round keys.
void ExpandAesKey(const uint8_t key[AES_BLOCK], uint8_t roundKeys[AES_ROUNDS + 1][AES_BLOCK]);

// Multiplication by x in GF(2^8) modulo x^8 + x^4 + x^3 + x + 1.
inline uint8_t AesTimes2(uint8_t a) { return static_cast<uint8_t>(a << 1 ^ ((a & 0x80) != 0 ? 0x1B : 0)); }

// InvMixColumns of one column, as a little-endian word (row 0 lowest).
uint32_t InverseMixColumn(uint32_t column);
