// The seven well-known filter programs, run as native code.
//
// A decoder recognises them by the length and CRC-32 of their bytecode and
// never interprets those bytes; the packer emits bytecode with exactly that
// length and CRC so that its blocks take this fast path. Each routine works on
// the filter machine's memory (vm::MEMORY_SIZE plus vm::MEMORY_SPARE bytes) and
// touches nothing outside it, whatever the registers say.
#pragma once

#include "support/types.h"

enum class StandardFilter : uint32_t {
  None = 0,
  X86Call = 1,
  X86CallJump = 2,
  Ia64Branch = 3,
  Rgb = 4,
  Audio = 5,
  Delta = 6,
  CaseRestore = 7,
};

struct StandardFilterSignature {
  uint32_t length;
  uint32_t crc;
  StandardFilter type;
};

constexpr int STANDARD_FILTER_COUNT = 7;
extern const StandardFilterSignature STANDARD_FILTERS[STANDARD_FILTER_COUNT];

// The filter whose bytecode has this length and CRC-32, or None.
StandardFilter FindStandardFilter(uint32_t length, uint32_t crc);
const StandardFilterSignature* StandardFilterSignatureOf(StandardFilter type);

// Runs a standard filter. regs holds R0 to R7: R4 is the block length, R6 the
// bytes of the entry written before the block, R0 and R1 the parameters of
// the delta, image and audio filters. Unknown types do nothing.
void RunStandardFilter(StandardFilter type, uint8_t* memory, const uint32_t* regs);
