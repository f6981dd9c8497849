// What the packer writes to make the decoder filter a block: bytecode that
// decoders recognise as a standard filter, and the coded filter definition
// that names a program, a block and its registers.
//
// Decoders recognise a standard filter by the length and CRC-32 of its
// bytecode alone and then run native code. So the packer does not need the
// original programs: it builds bytecode of exactly the listed length whose
// first byte is the XOR of the others (the decoder's check) and solves four
// free bytes for the listed CRC. CRC-32 is affine over GF(2) in the message
// bits, and so is the check byte, so the CRC as a function of the 32 free bits
// is an affine map that a 32 x 32 elimination inverts.
#pragma once

#include <stdint.h>

#include <vector>

#include "unpack/standard_filters.h"

// Bytecode recognised as `type`; empty for None.
std::vector<uint8_t> StandardFilterBytecode(StandardFilter type);

// Appends a number in the variable-length form the decoder's ReadNumber reads,
// choosing the shortest form.
class FilterBitWriter {
 public:
  void Bits(uint32_t value, int count);
  void Number(uint32_t value);
  // The bytes, the last one padded with zero bits.
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  uint64_t bitCount_ = 0;
};

// The packer's copy of the decoder's filter state for one stream: which
// program numbers hold which bytecode, the last program used and each
// program's last block length, so that definitions leave out what the
// decoder can infer. Reset it wherever the decoder resets (a non-solid entry).
class FilterDefinitionWriter {
 public:
  static constexpr uint32_t MAX_BYTECODE = 0xFFFF;
  static constexpr uint32_t MAX_USER_DATA = 0xFFFF;

  void Reset();
  // The complete definition (flag byte, body length, body) of a block of
  // `length` bytes that starts `start` bytes after the position at which the
  // decoder reads the definition. Registers R0 to R6 whose bit is set in
  // `registerMask` get the values in `registers`; the others keep what the
  // decoder sets (R3 = 0x3C000, R4 = length, R5 = the execution count).
  std::vector<uint8_t> Define(const std::vector<uint8_t>& bytecode, uint32_t start, uint32_t length,
                              const uint32_t registers[7], uint32_t registerMask,
                              const std::vector<uint8_t>& userData = {});

  size_t ProgramCount() const { return programs_.size(); }

 private:
  std::vector<std::vector<uint8_t>> programs_;
  std::vector<uint32_t> lastLengths_;
  size_t lastProgram_ = 0;
};
