// Hand assembly of filter bytecode for the tests and the filter benchmark:
// bits are written most significant first, numbers in their shortest form,
// and the check byte is put in front by Finish.
#pragma once

#include <stdint.h>

#include <vector>

#include "unpack/filter_vm.h"

namespace filter_code {

enum : uint32_t {
  MOV = 0, CMP = 1, ADD = 2, SUB = 3, JZ = 4, JNZ = 5, INC = 6, DEC = 7, JMP = 8, XOR = 9,
  AND = 10, OR = 11, TEST = 12, JS = 13, JNS = 14, JB = 15, JBE = 16, JA = 17, JAE = 18,
  PUSH = 19, POP = 20, CALL = 21, RET = 22, NOT = 23, SHL = 24, SHR = 25, SAR = 26, NEG = 27,
  PUSHA = 28, POPA = 29, PUSHF = 30, POPF = 31, MOVZX = 32, MOVSX = 33, XCHG = 34, MUL = 35,
  DIV = 36, ADC = 37, SBB = 38, NOP = 39,
};
constexpr uint32_t C = FilterVM::FLAG_C, Z = FilterVM::FLAG_Z, S = FilterVM::FLAG_S;

inline bool HasByteModeBit(uint32_t op) {
  switch (op) {
    case MOV: case CMP: case ADD: case SUB: case INC: case DEC: case XOR: case AND: case OR:
    case TEST: case NOT: case SHL: case SHR: case SAR: case NEG: case XCHG: case MUL: case DIV:
    case ADC: case SBB:
      return true;
    default:
      return false;
  }
}

// Writes bytecode bit by bit, most significant bit first, and puts the check
// byte in front.
class Code {
 public:
  explicit Code(const std::vector<uint8_t>& staticData = {}) {
    Bits(staticData.empty() ? 0 : 1, 1);
    if (!staticData.empty()) {
      Number(static_cast<uint32_t>(staticData.size() - 1));
      for (uint8_t b : staticData) Bits(b, 8);
    }
  }
  Code& Bits(uint32_t value, int count) {
    for (int i = count - 1; i >= 0; i--) {
      if (bitCount_ % 8 == 0) bytes_.push_back(0);
      if ((value >> i) & 1) bytes_.back() |= static_cast<uint8_t>(0x80 >> (bitCount_ % 8));
      bitCount_++;
    }
    return *this;
  }
  Code& Number(uint32_t v) {
    if (v < 16) return Bits(0, 2).Bits(v, 4);
    if (v < 256) return Bits(1, 2).Bits(v, 8);
    if (v >= 0xFFFFFF00) return Bits(1, 2).Bits(0, 4).Bits(v & 0xFF, 8);
    if (v < 65536) return Bits(2, 2).Bits(v, 16);
    return Bits(3, 2).Bits(v >> 16, 16).Bits(v & 0xFFFF, 16);
  }
  Code& Op(uint32_t op, bool byteMode = false) {
    byteMode_ = byteMode;
    if (op < 8)
      Bits(op, 4);
    else
      Bits(op + 24, 6);
    if (HasByteModeBit(op)) Bits(byteMode ? 1 : 0, 1);
    return *this;
  }
  Code& R(uint32_t r) { return Bits(8 | r, 4); }
  Code& I(uint32_t v) { return byteMode_ ? Bits(0, 2).Bits(v, 8) : Bits(0, 2).Number(v); }
  Code& M(uint32_t r) { return Bits(2, 3).Bits(r, 3); }
  Code& MB(uint32_t r, uint32_t base) { return Bits(6, 4).Bits(r, 3).Number(base); }
  Code& MA(uint32_t address) { return Bits(7, 4).Number(address); }
  // A jump target coded as an absolute command index.
  Code& J(uint32_t index) { return Bits(0, 2).Number(index + 256); }
  std::vector<uint8_t> Finish() const {
    std::vector<uint8_t> out(bytes_.size() + 1, 0);
    for (size_t i = 0; i < bytes_.size(); i++) {
      out[i + 1] = bytes_[i];
      out[0] ^= bytes_[i];
    }
    return out;
  }

 private:
  std::vector<uint8_t> bytes_;
  size_t bitCount_ = 0;
  bool byteMode_ = false;
};

// Xors every byte of the block with 0x20, in place.
inline std::vector<uint8_t> FlipCase() {
  Code c;
  c.Op(MOV).R(0).I(0);
  c.Op(CMP).R(0).R(4);
  c.Op(JAE).J(6);
  c.Op(XOR, true).M(0).I(0x20);
  c.Op(INC).R(0);
  c.Op(JMP).J(1);
  return c.Finish();
}

// Bits and numbers without a check byte: the body of a filter definition.
class BodyBits {
 public:
  BodyBits& Bits(uint32_t value, int count) {
    for (int i = count - 1; i >= 0; i--) {
      if (bitCount_ % 8 == 0) bytes_.push_back(0);
      if ((value >> i) & 1) bytes_.back() |= static_cast<uint8_t>(0x80 >> (bitCount_ % 8));
      bitCount_++;
    }
    return *this;
  }
  BodyBits& Number(uint32_t v) {
    if (v < 16) return Bits(0, 2).Bits(v, 4);
    if (v < 256) return Bits(1, 2).Bits(v, 8);
    if (v >= 0xFFFFFF00) return Bits(1, 2).Bits(0, 4).Bits(v & 0xFF, 8);
    if (v < 65536) return Bits(2, 2).Bits(v, 16);
    return Bits(3, 2).Bits(v >> 16, 16).Bits(v & 0xFFFF, 16);
  }
  BodyBits& Bytes(const std::vector<uint8_t>& bytes) {
    for (uint8_t b : bytes) Bits(b, 8);
    return *this;
  }
  const std::vector<uint8_t>& Get() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  size_t bitCount_ = 0;
};

}  // namespace filter_code
