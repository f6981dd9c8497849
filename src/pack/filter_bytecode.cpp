#include "pack/filter_bytecode.h"

#include "crypt/crc32.h"

namespace {

// The body a decoder reads is cut to this many bytes.
constexpr size_t MAX_DEFINITION_BODY = 32768;

// Fills the four free bytes at the end with `freeBits`, sets the check byte,
// and returns the CRC-32 of the whole code.
uint32_t Complete(std::vector<uint8_t>& code, uint32_t freeBits) {
  size_t n = code.size();
  for (int i = 0; i < 4; i++) code[n - 4 + i] = static_cast<uint8_t>(freeBits >> (8 * i));
  uint8_t check = 0;
  for (size_t i = 1; i < n; i++) check ^= code[i];
  code[0] = check;
  return Crc32::Of(code.data(), n);
}

// Bytecode of `length` bytes with the given CRC-32, or empty if this filler
// leaves the free bits unable to reach it.
std::vector<uint8_t> Forge(uint32_t length, uint32_t crc, uint8_t variant) {
  std::vector<uint8_t> code(length, 0);
  // No static data, then ret: a decoder that did not know the program would
  // leave the block as it is rather than run anything.
  code[1] = 0x5C;
  code[2] = variant;
  const uint32_t base = Complete(code, 0);
  // Gaussian elimination over GF(2): basis[b] has its highest set bit at b,
  // and combo[b] says which free bits produce it.
  uint32_t basis[32] = {}, combo[32] = {};
  for (int i = 0; i < 32; i++) {
    uint32_t v = Complete(code, 1u << i) ^ base;
    uint32_t m = 1u << i;
    for (int b = 31; b >= 0 && v != 0; b--) {
      if (((v >> b) & 1) == 0) continue;
      if (basis[b] == 0) {
        basis[b] = v;
        combo[b] = m;
        break;
      }
      v ^= basis[b];
      m ^= combo[b];
    }
  }
  uint32_t want = crc ^ base, freeBits = 0;
  for (int b = 31; b >= 0; b--) {
    if (((want >> b) & 1) == 0) continue;
    if (basis[b] == 0) return {};
    want ^= basis[b];
    freeBits ^= combo[b];
  }
  if (Complete(code, freeBits) != crc) return {};
  return code;
}

}  // namespace

std::vector<uint8_t> StandardFilterBytecode(StandardFilter type) {
  const StandardFilterSignature* signature = StandardFilterSignatureOf(type);
  if (signature == nullptr) return {};
  for (int variant = 0; variant < 256; variant++) {
    std::vector<uint8_t> code = Forge(signature->length, signature->crc, static_cast<uint8_t>(variant));
    if (!code.empty()) return code;
  }
  return {};
}

void FilterBitWriter::Bits(uint32_t value, int count) {
  for (int i = count - 1; i >= 0; i--) {
    if (bitCount_ % 8 == 0) bytes_.push_back(0);
    if ((value >> i) & 1) bytes_.back() |= static_cast<uint8_t>(0x80 >> (bitCount_ % 8));
    bitCount_++;
  }
}

void FilterBitWriter::Number(uint32_t v) {
  if (v < 16) {
    Bits(0, 2);
    Bits(v, 4);
  } else if (v < 256) {
    Bits(1, 2);
    Bits(v, 8);
  } else if (v >= 0xFFFFFF00) {
    Bits(1, 2);
    Bits(0, 4);
    Bits(v & 0xFF, 8);
  } else if (v < 65536) {
    Bits(2, 2);
    Bits(v, 16);
  } else {
    Bits(3, 2);
    Bits(v >> 16, 16);
    Bits(v & 0xFFFF, 16);
  }
}

void FilterDefinitionWriter::Reset() {
  programs_.clear();
  lastLengths_.clear();
  lastProgram_ = 0;
}

std::vector<uint8_t> FilterDefinitionWriter::Define(const std::vector<uint8_t>& bytecode, uint32_t start,
                                                     uint32_t length, const uint32_t registers[7],
                                                     uint32_t registerMask,
                                                     const std::vector<uint8_t>& userData) {
  if (bytecode.empty() || bytecode.size() > MAX_BYTECODE || userData.size() > MAX_USER_DATA) return {};
  // The newest program with this code. Program 0 can be named only as the
  // last one used: a coded number 0 would reset the decoder's filters and
  // drop the blocks still pending in it. So when program 0 is wanted after
  // another one, the code is defined again under a new number.
  size_t program = programs_.size();
  for (size_t i = programs_.size(); i > 0; i--)
    if (programs_[i - 1] == bytecode) {
      program = i - 1;
      break;
    }
  if (program == 0 && lastProgram_ != 0) program = programs_.size();
  const bool isNew = program == programs_.size();

  uint8_t flags = 0;
  FilterBitWriter body;
  if (program != lastProgram_) {
    flags |= 0x80;
    body.Number(static_cast<uint32_t>(program + 1));
  }
  if (start >= 258) {
    flags |= 0x40;
    body.Number(start - 258);
  } else {
    body.Number(start);
  }
  if (length != (isNew ? 0 : lastLengths_[program])) {
    flags |= 0x20;
    body.Number(length);
  }
  registerMask &= 0x7F;
  if (registerMask != 0) {
    flags |= 0x10;
    body.Bits(registerMask, 7);  // bit 6 (R6) first
    for (int i = 0; i < 7; i++)
      if ((registerMask >> i) & 1) body.Number(registers[i]);
  }
  if (isNew) {
    body.Number(static_cast<uint32_t>(bytecode.size()));
    for (uint8_t b : bytecode) body.Bits(b, 8);
  }
  if (!userData.empty()) {
    flags |= 0x08;
    body.Number(static_cast<uint32_t>(userData.size()));
    for (uint8_t b : userData) body.Bits(b, 8);
  }

  const std::vector<uint8_t>& bodyBytes = body.Bytes();
  size_t size = bodyBytes.size();
  if (size == 0 || size > MAX_DEFINITION_BODY) return {};
  std::vector<uint8_t> out;
  if (size <= 6) {
    out.push_back(static_cast<uint8_t>(flags | (size - 1)));
  } else if (size - 7 <= 0xFF) {
    out.push_back(static_cast<uint8_t>(flags | 6));
    out.push_back(static_cast<uint8_t>(size - 7));
  } else {
    out.push_back(static_cast<uint8_t>(flags | 7));
    out.push_back(static_cast<uint8_t>(size >> 8));
    out.push_back(static_cast<uint8_t>(size));
  }
  out.insert(out.end(), bodyBytes.begin(), bodyBytes.end());

  if (isNew) {
    programs_.push_back(bytecode);
    lastLengths_.push_back(0);
  }
  lastLengths_[program] = length;
  lastProgram_ = program;
  return out;
}
