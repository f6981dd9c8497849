// Native forms of the seven standard filter programs.
//
// They run on the filter machine's memory with the block at offset 0. The
// in-place filters (x86, IA-64) leave the output description in the global
// area as the scheduler set it; the others write their output right after the
// block and point the global output position at it. All of them bound their
// work by the block length, which they first check against a limit well below
// the memory size, and do index arithmetic in 64 bits, so register values
// chosen by a hostile stream cannot move an access outside the memory.
#include "unpack/standard_filters.h"

#include "unpack/filter_vm.h"

namespace {

constexpr uint32_t IN_PLACE_LIMIT = FilterVM::GLOBAL_BASE;       // x86 and IA-64 blocks
constexpr uint32_t TWO_BUFFER_LIMIT = FilterVM::GLOBAL_BASE / 2;  // block plus output below the globals
constexpr uint32_t X86_ADDRESS_RANGE = 0x1000000;
constexpr uint8_t IA64_MASKS[16] = {4, 4, 6, 6, 0, 0, 7, 7, 4, 4, 0, 0, 4, 4, 0, 0};

inline uint32_t Load32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

inline void Store32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

inline int Abs(int v) { return v < 0 ? -v : v; }

void X86(uint8_t* memory, uint32_t length, uint32_t offset, bool jumpsToo) {
  if (length >= IN_PLACE_LIMIT || length < 5) return;
  const uint32_t end = length - 4;
  for (uint32_t p = 0; p < end;) {
    uint8_t b = memory[p++];
    if (b != 0xE8 && !(jumpsToo && b == 0xE9)) continue;
    int32_t a = static_cast<int32_t>(Load32(memory + p));
    uint32_t q = p + offset;
    if (a < 0) {
      if (static_cast<int32_t>(static_cast<uint32_t>(a) + q) >= 0)
        Store32(memory + p, static_cast<uint32_t>(a) + X86_ADDRESS_RANGE);
    } else if (a < static_cast<int32_t>(X86_ADDRESS_RANGE)) {
      Store32(memory + p, static_cast<uint32_t>(a) - q);
    }
    p += 4;
  }
}

void Ia64(uint8_t* memory, uint32_t length, uint32_t offset) {
  if (length >= IN_PLACE_LIMIT) return;
  uint32_t f = offset >> 4;
  for (uint32_t p = 0; p + 21 < length; p += 16, f++) {
    int t = (memory[p] & 0x1F) - 16;
    if (t < 0) continue;
    uint32_t m = IA64_MASKS[t];
    for (uint32_t i = 0; i < 3; i++) {
      if ((m & (1u << i)) == 0) continue;
      uint32_t s = 41 * i + 5;
      uint32_t opBit = s + 37;
      if (((Load32(memory + p + opBit / 8) >> (opBit & 7)) & 0xF) != 5) continue;
      uint32_t bit = s + 13;
      uint8_t* word = memory + p + bit / 8;
      uint32_t shift = bit & 7;
      uint32_t v = Load32(word);
      uint32_t field = ((v >> shift) - f) & 0xFFFFF;
      uint32_t mask = 0xFFFFFu << shift;
      Store32(word, (v & ~mask) | (field << shift));
    }
  }
}

void Delta(uint8_t* memory, uint32_t length, uint32_t channels) {
  Store32(memory + FilterVM::GLOBAL_BASE + FilterVM::GLOBAL_BLOCK_POS, length);
  if (length >= TWO_BUFFER_LIMIT) return;
  const uint8_t* src = memory;
  uint8_t* out = memory + length;
  for (uint32_t k = 0; k < channels && k < length; k++) {
    uint8_t prev = 0;
    for (uint64_t d = k; d < length; d += channels) {
      prev = static_cast<uint8_t>(prev - *src++);
      out[d] = prev;
    }
  }
}

void Rgb(uint8_t* memory, uint32_t length, uint32_t rowBytes, uint32_t greenPos) {
  Store32(memory + FilterVM::GLOBAL_BASE + FilterVM::GLOBAL_BLOCK_POS, length);
  if (length >= TWO_BUFFER_LIMIT) return;
  // w is at least -3, so an "up" position i - w never lies more than three
  // bytes past i: every read stays below 2 * length + 3.
  const int64_t w = static_cast<int64_t>(rowBytes) - 3;
  const uint8_t* src = memory;
  uint8_t* out = memory + length;
  for (uint32_t k = 0; k < 3; k++) {
    uint32_t prev = 0;
    for (uint32_t i = k; i < length; i += 3) {
      uint32_t pred = prev;
      int64_t upPos = static_cast<int64_t>(i) - w;
      if (upPos >= 3) {
        int up = out[upPos], upLeft = out[upPos - 3];
        int p = static_cast<int>(prev);
        int guess = p + up - upLeft;
        int pa = Abs(guess - p), pb = Abs(guess - up), pc = Abs(guess - upLeft);
        if (pa <= pb && pa <= pc)
          pred = prev;
        else if (pb <= pc)
          pred = static_cast<uint32_t>(up);
        else
          pred = static_cast<uint32_t>(upLeft);
      }
      prev = (pred - *src++) & 0xFF;
      out[i] = static_cast<uint8_t>(prev);
    }
  }
  for (uint64_t i = greenPos; i + 2 < length; i += 3) {
    out[i] = static_cast<uint8_t>(out[i] + out[i + 1]);
    out[i + 2] = static_cast<uint8_t>(out[i + 2] + out[i + 1]);
  }
}

void Audio(uint8_t* memory, uint32_t length, uint32_t channels) {
  Store32(memory + FilterVM::GLOBAL_BASE + FilterVM::GLOBAL_BLOCK_POS, length);
  if (length >= TWO_BUFFER_LIMIT) return;
  const uint8_t* src = memory;
  uint8_t* out = memory + length;
  for (uint32_t k = 0; k < channels && k < length; k++) {
    uint32_t prevByte = 0;
    int prevDelta = 0, d1 = 0, d2 = 0, d3 = 0, k1 = 0, k2 = 0, k3 = 0;
    uint32_t dif[7] = {};
    uint32_t count = 0;
    for (uint64_t i = k; i < length; i += channels) {
      d3 = d2;
      d2 = prevDelta - d1;
      d1 = prevDelta;
      uint32_t pred = static_cast<uint32_t>((8 * static_cast<int>(prevByte) + k1 * d1 + k2 * d2 + k3 * d3) >> 3) & 0xFF;
      uint32_t cur = *src++;
      uint8_t value = static_cast<uint8_t>(pred - cur);
      out[i] = value;
      prevDelta = static_cast<int8_t>(value - prevByte);
      prevByte = value;
      int d = static_cast<int8_t>(cur) * 8;
      dif[0] += static_cast<uint32_t>(Abs(d));
      dif[1] += static_cast<uint32_t>(Abs(d - d1));
      dif[2] += static_cast<uint32_t>(Abs(d + d1));
      dif[3] += static_cast<uint32_t>(Abs(d - d2));
      dif[4] += static_cast<uint32_t>(Abs(d + d2));
      dif[5] += static_cast<uint32_t>(Abs(d - d3));
      dif[6] += static_cast<uint32_t>(Abs(d + d3));
      if ((count & 0x1F) == 0) {
        uint32_t best = 0;
        for (uint32_t j = 1; j < 7; j++)
          if (dif[j] < dif[best]) best = j;
        for (uint32_t j = 0; j < 7; j++) dif[j] = 0;
        switch (best) {
          case 1: if (k1 >= -16) k1--; break;
          case 2: if (k1 < 16) k1++; break;
          case 3: if (k2 >= -16) k2--; break;
          case 4: if (k2 < 16) k2++; break;
          case 5: if (k3 >= -16) k3--; break;
          case 6: if (k3 < 16) k3++; break;
          default: break;
        }
      }
      count++;
    }
  }
}

void CaseRestore(uint8_t* memory, uint32_t length) {
  if (length >= TWO_BUFFER_LIMIT) return;
  uint32_t src = 0, dst = length;
  while (src < length) {
    uint8_t b = memory[src++];
    // A 2 as the block's last byte has no partner and is copied as it is.
    if (b == 2 && src < length) {
      b = memory[src++];
      if (b != 2) b = static_cast<uint8_t>(b - 32);
    }
    memory[dst++] = b;
  }
  Store32(memory + FilterVM::GLOBAL_BASE + FilterVM::GLOBAL_BLOCK_LENGTH, dst - length);
  Store32(memory + FilterVM::GLOBAL_BASE + FilterVM::GLOBAL_BLOCK_POS, length);
}

}  // namespace

const StandardFilterSignature STANDARD_FILTERS[STANDARD_FILTER_COUNT] = {
    {53, 0xAD576887, StandardFilter::X86Call},    {57, 0x3CD7E57E, StandardFilter::X86CallJump},
    {120, 0x3769893F, StandardFilter::Ia64Branch}, {29, 0x0E06077D, StandardFilter::Delta},
    {149, 0x1C2C5DC8, StandardFilter::Rgb},       {216, 0xBC85E701, StandardFilter::Audio},
    {40, 0x46B9C560, StandardFilter::CaseRestore},
};

StandardFilter FindStandardFilter(uint32_t length, uint32_t crc) {
  for (const StandardFilterSignature& s : STANDARD_FILTERS)
    if (s.length == length && s.crc == crc) return s.type;
  return StandardFilter::None;
}

const StandardFilterSignature* StandardFilterSignatureOf(StandardFilter type) {
  for (const StandardFilterSignature& s : STANDARD_FILTERS)
    if (s.type == type) return &s;
  return nullptr;
}

void RunStandardFilter(StandardFilter type, uint8_t* memory, const uint32_t* regs) {
  const uint32_t length = regs[4];
  switch (type) {
    case StandardFilter::X86Call:
      X86(memory, length, regs[6], false);
      break;
    case StandardFilter::X86CallJump:
      X86(memory, length, regs[6], true);
      break;
    case StandardFilter::Ia64Branch:
      Ia64(memory, length, regs[6]);
      break;
    case StandardFilter::Delta:
      Delta(memory, length, regs[0]);
      break;
    case StandardFilter::Rgb:
      Rgb(memory, length, regs[0], regs[1]);
      break;
    case StandardFilter::Audio:
      Audio(memory, length, regs[0]);
      break;
    case StandardFilter::CaseRestore:
      CaseRestore(memory, length);
      break;
    default:
      break;
  }
}
