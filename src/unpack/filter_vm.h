// The filter virtual machine: the sandbox in which the small programs that a
// compressed stream may carry post-process a block of decoded bytes.
//
// A program is bytecode for a tiny 32-bit machine with eight registers, flags
// and 256 KB of private memory. It is parsed once into fixed-size command
// records whose operands already point at their register or immediate, so a
// run only recomputes memory operands. Every address a program forms is masked
// to the memory size, and the memory has four spare bytes after it, so a
// 32-bit access at any masked address stays inside: no register value, however
// hostile, reaches outside `memory`. Runaway programs are stopped by a step
// counter that is tested only on transfers of control.
//
// Seven well-known programs (x86 call addresses, IA-64 branches, delta, image
// and audio predictors, case restoring) are recognised by the length and
// CRC-32 of their bytecode and run as native routines (standard_filters.h).
#pragma once

#include "support/array.h"
#include "unpack/filter_memory.h"

class CodeReader;

enum class OperandKind : uint8_t { Reg = 0, Imm = 1, Mem = 2, None = 3 };

struct VmOperand {
  OperandKind kind;
  uint32_t value;  // register number, immediate, or jump target (command index)
  uint32_t base;   // displacement of a Mem operand
  // Reg: the machine's register. Imm and None: this operand's own `value`, so
  // an immediate used as a destination keeps what was stored for later runs.
  // Mem: the base register, or `value` (always 0) for an absolute address.
  uint32_t* target;
};

struct VmCommand {
  uint32_t opcode;
  bool byteMode;
  VmOperand op1;
  VmOperand op2;
};

// A parsed program, or a pending run of one: a pending filter shares the
// commands of the stored program and brings its own registers and data. The
// operand references point into the FilterVM that parsed the program, so a
// program runs only on that machine.
struct FilterProgram {
  FilterProgram() = default;
  FilterProgram(const FilterProgram&) = delete;
  FilterProgram& operator=(const FilterProgram&) = delete;

  Array<VmCommand> commands;               // always ends with a ret once parsed
  VmCommand* sharedCommands = nullptr;     // run instead of `commands` when set
  uint32_t commandCount = 0;
  Array<uint8_t> globalData;               // copied to GLOBAL_BASE before a run
  Array<uint8_t> staticData;               // copied after the global data
  // A pending run uses its stored program's static data in place of its own.
  const Array<uint8_t>* sharedStaticData = nullptr;
  uint32_t initRegs[7] = {};
  uint8_t* outputData = nullptr;           // inside the machine's memory
  uint32_t outputSize = 0;
};

class FilterVM {
 public:
  static constexpr int32_t STEP_LIMIT = 25000000;
  static constexpr uint32_t FLAG_C = 1;
  static constexpr uint32_t FLAG_Z = 2;
  static constexpr uint32_t FLAG_S = 0x80000000;
  // Bytecode beyond this many bytes is not parsed.
  static constexpr uint32_t MAX_PARSED_CODE = 0x8000;
  // The internal opcode of a recognised standard filter.
  static constexpr uint32_t OP_STANDARD = 40;
  static constexpr uint32_t OP_RET = 22;

  FilterVM() = default;
  FilterVM(const FilterVM&) = delete;
  FilterVM& operator=(const FilterVM&) = delete;
  ~FilterVM();

  // Allocates the memory on first use; it then lives as long as the machine.
  void EnsureMemory();
  // Parses bytecode into `program`. Code with a wrong check byte becomes a
  // lone ret, which leaves every block unchanged.
  void ParseProgram(const uint8_t* code, uint32_t length, FilterProgram& program);
  // Runs the program and sets its outputData and outputSize. `steps`, when
  // given, holds the run's step limit (else STEP_LIMIT) and receives what is
  // left of it. False when the program ran out of steps: it is disabled.
  bool RunVmProgram(FilterProgram& program, int32_t* steps = nullptr);
  // Moves up to `size` bytes to memory[pos], never past the end of the work
  // memory; overlapping sources are allowed.
  void PlaceInMemory(uint32_t pos, const uint8_t* bytes, uint32_t size);

  uint8_t* Memory() { return memory; }
  const uint32_t* Registers() const { return regs; }
  uint32_t Flags() const { return flags; }

 private:
  void ReadOperand(CodeReader& code, VmOperand& op, bool byteMode);
  // False when the steps ran out; `steps` is counted down.
  bool ExecuteCommands(VmCommand* list, uint32_t count, int32_t& steps);

  uint8_t* memory = nullptr;  // vm::MEMORY_SIZE + vm::MEMORY_SPARE bytes once allocated
  uint32_t regs[8] = {};  // R7 is the stack pointer
  uint32_t flags = 0;
};
