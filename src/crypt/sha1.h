// SHA-1 (FIPS 180) as the key derivation of encrypted archives uses it.
//
// The hash is the published one. What is particular is where the block
// transform works: whole 64-byte pieces of the caller's data that lie beyond
// the partly filled `block` are transformed where they stand. Archives made
// before unpack version 36 used a transform that kept its message schedule in
// the block it was given, so such a piece of the caller's data is afterwards
// overwritten: word k (k = 0 .. 15) holds schedule word W[64 + k], least
// significant byte first. The key derivation hashes one buffer 262,144 times,
// so later rounds hash the overwritten bytes and the derived key depends on
// it. With version36 set the caller's data is left alone.
#pragma once

#include "support/types.h"

class Sha1 {
 public:
  void Init();
  // Hashes n bytes. With version36 false the data may be overwritten as
  // described above, which is why it is not const.
  void Update(uint8_t* data, size_t n, bool version36);
  // Pads, finishes and writes the five state words; then clears the state.
  void Final(uint32_t out[5], bool version36);

  uint32_t state[5];
  uint64_t bitCount;  // message bits hashed so far
  uint8_t block[64];  // the partial input block
};
