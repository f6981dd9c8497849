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

#include "support/byte_order.h"
#include "unpack/audio_predictor.h"
#include "unpack/filter_memory.h"

namespace {

constexpr uint32_t IN_PLACE_LIMIT = vm::GLOBAL_BASE;       // x86 and IA-64 blocks
constexpr uint32_t TWO_BUFFER_LIMIT = vm::GLOBAL_BASE / 2;  // block plus output below the globals
constexpr uint32_t X86_ADDRESS_RANGE = 0x1000000;
constexpr uint8_t IA64_MASKS[16] = {4, 4, 6, 6, 0, 0, 7, 7, 4, 4, 0, 0, 4, 4, 0, 0};

inline int Abs(int v) {
  int sign = v >> 31;
  return (v ^ sign) - sign;
}

// Finds call (and jump) opcodes eight bytes at a time: a byte equal to the
// opcode becomes zero after the xor, and the lowest zero byte of a word is
// found exactly by the borrow trick (higher ones may be false, but only the
// lowest is used).
void X86(uint8_t* memory, uint32_t length, uint32_t offset, bool jumpsToo) {
  if (length >= IN_PLACE_LIMIT || length < 5) return;
  constexpr uint64_t ONES = 0x0101010101010101ull, HIGHS = 0x8080808080808080ull;
  // With jumps, E8 and E9 both become E9 when bit 0 is set.
  const uint64_t force = jumpsToo ? ONES : 0;
  const uint64_t pattern = (jumpsToo ? 0xE9 : 0xE8) * ONES;
  const uint32_t end = length - 4;
  uint32_t p = 0;
  while (p < end) {
    if (end - p >= 8) {
      uint64_t x = (Load64(memory + p) | force) ^ pattern;
      uint64_t zero = (x - ONES) & ~x & HIGHS;
      if (zero == 0) {
        p += 8;
        continue;
      }
      // The lowest zero byte, counted in 32-bit halves: on 32-bit targets the
      // 64-bit count is a library routine that would bring its unwind tables
      // into the module.
      uint32_t low = static_cast<uint32_t>(zero);
      p += (low != 0 ? __builtin_ctz(low) : 32 + __builtin_ctz(static_cast<uint32_t>(zero >> 32))) >> 3;
    } else {
      uint8_t b = memory[p];
      if (b != 0xE8 && !(jumpsToo && b == 0xE9)) {
        p++;
        continue;
      }
    }
    p++;  // the address field follows the opcode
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

// Two to four lanes are rebuilt together, so the output is written in
// order; each lane reads its own stretch of the source.
template <uint32_t LANES>
void DeltaLanes(const uint8_t* src, uint8_t* out, uint32_t length) {
  const uint8_t* lane[LANES];
  uint8_t prev[LANES];
  uint32_t start = 0;
  for (uint32_t k = 0; k < LANES; k++) {
    lane[k] = src + start;
    prev[k] = 0;
    start += (length - k + LANES - 1) / LANES;  // positions of lane k
  }
  uint32_t d = 0;
  for (; d + LANES <= length; d += LANES)
    for (uint32_t k = 0; k < LANES; k++) {
      prev[k] = static_cast<uint8_t>(prev[k] - *lane[k]++);
      out[d + k] = prev[k];
    }
  for (uint32_t k = 0; d + k < length; k++) out[d + k] = static_cast<uint8_t>(prev[k] - *lane[k]);
}

void Delta(uint8_t* memory, uint32_t length, uint32_t channels) {
  Store32(memory + vm::GLOBAL_BASE + vm::GLOBAL_BLOCK_POS, length);
  if (length >= TWO_BUFFER_LIMIT) return;
  const uint8_t* src = memory;
  uint8_t* out = memory + length;
  if (channels <= length) {
    switch (channels) {
      case 2: DeltaLanes<2>(src, out, length); return;
      case 3: DeltaLanes<3>(src, out, length); return;
      case 4: DeltaLanes<4>(src, out, length); return;
      default: break;
    }
  }
  for (uint32_t k = 0; k < channels && k < length; k++) {
    uint8_t prev = 0;
    for (uint64_t d = k; d < length; d += channels) {
      prev = static_cast<uint8_t>(prev - *src++);
      out[d] = prev;
    }
  }
}

// The prediction from the left byte, the one above and the one above-left,
// without branches: the choice depends on the data and would be mispredicted
// half of the time.
inline int Predict(int prev, int up, int upLeft) {
  int pa = Abs(up - upLeft), pb = Abs(prev - upLeft), pc = Abs(prev + up - 2 * upLeft);
  int useUp = -static_cast<int>(pb <= pc);
  int other = upLeft ^ ((up ^ upLeft) & useUp);
  int usePrev = -static_cast<int>((pa <= pb) & (pa <= pc));
  return other ^ ((prev ^ other) & usePrev);
}

void Rgb(uint8_t* memory, uint32_t length, uint32_t rowBytes, uint32_t greenPos) {
  Store32(memory + vm::GLOBAL_BASE + vm::GLOBAL_BLOCK_POS, length);
  if (length >= TWO_BUFFER_LIMIT) return;
  const uint8_t* src = memory;
  uint8_t* out = memory + length;
  if (rowBytes % 3 == 0 && rowBytes >= 6) {
    // Rows of whole pixels: every byte a component refers to belongs to the
    // same component and lies before it, so the three components can be
    // rebuilt side by side (three independent chains) instead of one after
    // the other. Component k reads its own stretch of the source.
    const uint32_t w = rowBytes - 3;
    const uint32_t n0 = (length + 2) / 3, n1 = (length + 1) / 3;
    const uint8_t* s0 = src;
    const uint8_t* s1 = src + n0;
    const uint8_t* s2 = src + n0 + n1;
    int p0 = 0, p1 = 0, p2 = 0;
    uint32_t i = 0;
    const uint32_t firstRow = rowBytes < length ? rowBytes : length;  // i - w < 3 before this
    for (; i + 3 <= firstRow; i += 3) {
      p0 = (p0 - *s0++) & 0xFF;
      p1 = (p1 - *s1++) & 0xFF;
      p2 = (p2 - *s2++) & 0xFF;
      out[i] = static_cast<uint8_t>(p0);
      out[i + 1] = static_cast<uint8_t>(p1);
      out[i + 2] = static_cast<uint8_t>(p2);
    }
    for (; i + 3 <= length; i += 3) {
      const uint8_t* up = out + i - w;
      p0 = (Predict(p0, up[0], up[-3]) - *s0++) & 0xFF;
      p1 = (Predict(p1, up[1], up[-2]) - *s1++) & 0xFF;
      p2 = (Predict(p2, up[2], up[-1]) - *s2++) & 0xFF;
      out[i] = static_cast<uint8_t>(p0);
      out[i + 1] = static_cast<uint8_t>(p1);
      out[i + 2] = static_cast<uint8_t>(p2);
    }
    // A last, partial pixel.
    int* prevs[3] = {&p0, &p1, &p2};
    const uint8_t* srcs[3] = {s0, s1, s2};
    for (uint32_t k = 0; i + k < length; k++) {
      uint32_t at = i + k;
      int pred = *prevs[k];
      if (at >= w + 3) pred = Predict(*prevs[k], out[at - w], out[at - w - 3]);
      out[at] = static_cast<uint8_t>(pred - *srcs[k]);
    }
  } else {
    // Any other row length, as the definition reads: one component after the
    // other. w is at least -3, so an "up" position i - w never lies more than
    // three bytes past i: every read stays below 2 * length + 3.
    const int64_t w = static_cast<int64_t>(rowBytes) - 3;
    for (uint32_t k = 0; k < 3; k++) {
      int prev = 0;
      for (uint32_t i = k; i < length; i += 3) {
        int pred = prev;
        int64_t upPos = static_cast<int64_t>(i) - w;
        if (upPos >= 3) pred = Predict(prev, out[upPos], out[upPos - 3]);
        prev = (pred - *src++) & 0xFF;
        out[i] = static_cast<uint8_t>(prev);
      }
    }
  }
  for (uint64_t i = greenPos; i + 2 < length; i += 3) {
    out[i] = static_cast<uint8_t>(out[i] + out[i + 1]);
    out[i + 2] = static_cast<uint8_t>(out[i + 2] + out[i + 1]);
  }
}

// One step of a lane: the byte back from its stored form.
inline uint8_t RestoreAudioByte(AudioPredictor& lane, uint8_t stored) {
  uint8_t value = static_cast<uint8_t>(lane.Next() - stored);
  lane.Update(value, stored);
  return value;
}

void Audio(uint8_t* memory, uint32_t length, uint32_t channels) {
  Store32(memory + vm::GLOBAL_BASE + vm::GLOBAL_BLOCK_POS, length);
  if (length >= TWO_BUFFER_LIMIT) return;
  const uint8_t* src = memory;
  uint8_t* out = memory + length;
  if (channels == 2 && length >= 2) {
    // The common case of 16-bit mono or 8-bit stereo: two lanes side by side,
    // two independent chains.
    AudioPredictor a, b;
    const uint8_t* sa = src;
    const uint8_t* sb = src + (length + 1) / 2;
    uint32_t i = 0;
    for (; i + 2 <= length; i += 2) {
      out[i] = RestoreAudioByte(a, *sa++);
      out[i + 1] = RestoreAudioByte(b, *sb++);
    }
    if (i < length) out[i] = RestoreAudioByte(a, *sa);
    return;
  }
  for (uint32_t k = 0; k < channels && k < length; k++) {
    AudioPredictor lane;
    for (uint64_t i = k; i < length; i += channels) out[i] = RestoreAudioByte(lane, *src++);
  }
}

void CaseRestore(uint8_t* memory, uint32_t length) {
  if (length >= TWO_BUFFER_LIMIT) return;
  constexpr uint64_t ONES = 0x0101010101010101ull, HIGHS = 0x8080808080808080ull, TWOS = 2 * ONES;
  uint32_t src = 0, dst = length;
  while (src < length) {
    // Runs without an escape byte are copied eight bytes at a time.
    if (length - src >= 8) {
      uint64_t w = Load64(memory + src);
      uint64_t x = w ^ TWOS;
      if (((x - ONES) & ~x & HIGHS) == 0) {
        for (int k = 0; k < 8; k++) memory[dst + static_cast<uint32_t>(k)] = static_cast<uint8_t>(w >> (8 * k));
        src += 8;
        dst += 8;
        continue;
      }
    }
    uint8_t b = memory[src++];
    // A 2 as the block's last byte has no partner and is copied as it is.
    if (b == 2 && src < length) {
      b = memory[src++];
      if (b != 2) b = static_cast<uint8_t>(b - 32);
    }
    memory[dst++] = b;
  }
  Store32(memory + vm::GLOBAL_BASE + vm::GLOBAL_BLOCK_LENGTH, dst - length);
  Store32(memory + vm::GLOBAL_BASE + vm::GLOBAL_BLOCK_POS, length);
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
