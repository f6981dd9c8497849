// The filter machine's memory as programs see it: its size, and the global
// area where the scheduler leaves a block's description and the program leaves
// where its output is. The interpreter, the native standard filters and the
// scheduler all work on this layout.
#pragma once

#include <stdint.h>

namespace vm {

constexpr uint32_t MEMORY_SIZE = 0x40000;
constexpr uint32_t MEMORY_MASK = MEMORY_SIZE - 1;
// The memory block is this much longer than MEMORY_SIZE, so that a 32-bit
// access at any masked address stays inside it.
constexpr uint32_t MEMORY_SPARE = 4;

constexpr uint32_t GLOBAL_BASE = 0x3C000;
constexpr uint32_t GLOBAL_AREA_SIZE = 0x2000;
// The fixed fields at the start of the global area: R0 to R6 as the block
// starts, then these.
constexpr uint32_t FIXED_GLOBALS = 64;
constexpr uint32_t GLOBAL_BLOCK_LENGTH = 0x1C;  // in: the block; out: the output's length
constexpr uint32_t GLOBAL_BLOCK_POS = 0x20;     // out: where the output starts
constexpr uint32_t GLOBAL_WRITTEN_LOW = 0x24;   // bytes of the entry written before the block
constexpr uint32_t GLOBAL_WRITTEN_HIGH = 0x28;
constexpr uint32_t GLOBAL_EXEC_COUNT = 0x2C;    // uses of the program before this one

}  // namespace vm
