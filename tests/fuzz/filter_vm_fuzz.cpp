// Arbitrary bytes as a filter program, its registers and its block, and as
// the registers of a standard filter. Layout: one byte selecting the standard
// filter type (low 3 bits), 28 bytes of R0 to R6, two bytes of block length,
// two bytes of code length, the code, then the block. The program runs twice
// (the second run sees what the first left, including a disabled program);
// every output must lie inside the machine's memory.
#include <stdlib.h>

#include "unpack/filter_vm.h"
#include "unpack/standard_filters.h"

namespace {

constexpr int32_t HARNESS_STEP_LIMIT = 1 << 20;

uint32_t Load32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t HEAD = 1 + 28 + 2 + 2;
  if (size < HEAD) return 0;
  static FilterVM vm;
  vm.EnsureMemory();
  uint32_t regs[8] = {};
  for (int i = 0; i < 7; i++) regs[i] = Load32(data + 1 + 4 * i);
  uint32_t blockLength = data[29] | data[30] << 8;
  size_t codeLength = static_cast<size_t>(data[31] | data[32] << 8);
  const uint8_t* rest = data + HEAD;
  size_t restSize = size - HEAD;
  if (codeLength > restSize) codeLength = restSize;
  const uint8_t* block = rest + codeLength;
  size_t blockBytes = restSize - codeLength;

  FilterProgram program;
  vm.ParseProgram(rest, static_cast<uint32_t>(codeLength), program);
  for (int i = 0; i < 7; i++) program.initRegs[i] = regs[i];
  uint8_t globals[vm::FIXED_GLOBALS] = {};
  for (int i = 0; i < 7; i++)
    for (int b = 0; b < 4; b++) globals[4 * i + b] = static_cast<uint8_t>(regs[i] >> (8 * b));
  for (int b = 0; b < 4; b++) globals[0x1C + b] = static_cast<uint8_t>(blockLength >> (8 * b));
  program.globalData.Append(globals, sizeof globals);
  for (int run = 0; run < 2; run++) {
    vm.PlaceInMemory(0, block, static_cast<uint32_t>(blockBytes));
    // A step limit far below the decoder's: a program that loops reaches
    // the same end, sooner.
    int32_t steps = HARNESS_STEP_LIMIT;
    vm.RunVmProgram(program, &steps);
    if (program.outputData < vm.Memory() ||
        program.outputData + program.outputSize > vm.Memory() + vm::MEMORY_SIZE)
      abort();
  }

  // The native filters with the same registers, on whatever memory holds.
  regs[4] = regs[4] % 4 == 0 ? blockLength : regs[4];
  RunStandardFilter(static_cast<StandardFilter>(data[0] & 7), vm.Memory(), regs);
  return 0;
}
