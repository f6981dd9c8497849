// Code lengths and canonical codes for the encoder's prefix codes.
//
// Lengths are optimal under a length limit (package-merge), and the codes are
// assigned the way the decoder rebuilds them from the lengths alone: shorter
// codes first, and within one length in symbol order, counting upwards.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

class HuffmanCode {
 public:
  // Fills lengths[0..count) for the frequencies freqs[0..count): 0 for
  // symbols that do not occur, otherwise 1..maxLength. A single used symbol
  // gets length 1; two or more get a complete code.
  static void BuildLengths(const uint32_t* freqs, int count, int maxLength, uint8_t* lengths);

  // Fills codes[0..count) from the lengths (0 = no code).
  static void AssignCodes(const uint8_t* lengths, int count, uint16_t* codes);

  // Sum of freqs[i] * lengths[i].
  static uint64_t CodedBits(const uint32_t* freqs, const uint8_t* lengths, int count);
};
