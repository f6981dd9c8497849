// Parsing and interpreting filter programs.
//
// Operands are resolved at parse time to a pointer: a register, or the
// operand's own value for immediates. Byte-mode accesses read and write the
// first byte behind that pointer, which is the low byte of a register on the
// little-endian machines this code is built for. Memory operands are formed
// per step as memory + ((register + displacement) & MEMORY_MASK); the memory
// block has four bytes beyond MEMORY_SIZE, so even a word access at the last
// masked address stays inside it.
//
// Bytecode is read in place through a CodeReader, which reads bytes past the
// code as 0: a command cut off by the end of the bytecode then decodes the
// same way every time.
#include "unpack/filter_vm.h"

#include "crypt/crc32.h"
#include "support/byte_order.h"
#include "support/memory.h"
#include "unpack/code_reader.h"
#include "unpack/standard_filters.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "byte-mode operands address the low byte of a register in place");

namespace {

// Operand count (bits 0-1), byte-mode bit follows (0x04), jump (0x08), call or
// ret (0x10), reads flags (0x20), sets flags (0x40); opcodes 0 to 39.
constexpr uint8_t OPCODE_ATTRIBUTES[40] = {
    0x06, 0x46, 0x46, 0x46, 0x29, 0x29, 0x45, 0x45, 0x09, 0x46, 0x46, 0x46, 0x46, 0x29,
    0x29, 0x29, 0x29, 0x29, 0x29, 0x01, 0x01, 0x11, 0x10, 0x05, 0x46, 0x46, 0x46, 0x45,
    0x00, 0x00, 0x20, 0x40, 0x02, 0x02, 0x06, 0x06, 0x06, 0x66, 0x66, 0x00};
// Only these three attribute bits are tested here by name; the operand count is taken as the low
// two bits in ParseProgram.
constexpr uint8_t ATTR_BYTE_MODE = 0x04;
constexpr uint8_t ATTR_JUMP = 0x08;
constexpr uint8_t ATTR_CALL_RET = 0x10;

// Numbered as the bytecode numbers them, so a decoded opcode indexes OPCODE_ATTRIBUTES directly;
// OP_STANDARD lies one past the table and is only ever set by ParseProgram for a recognised
// filter.
enum Opcode : uint32_t {
  OP_MOV, OP_CMP, OP_ADD, OP_SUB, OP_JZ, OP_JNZ, OP_INC, OP_DEC, OP_JMP, OP_XOR,
  OP_AND, OP_OR, OP_TEST, OP_JS, OP_JNS, OP_JB, OP_JBE, OP_JA, OP_JAE, OP_PUSH,
  OP_POP, OP_CALL, OP_RET, OP_NOT, OP_SHL, OP_SHR, OP_SAR, OP_NEG, OP_PUSHA, OP_POPA,
  OP_PUSHF, OP_POPF, OP_MOVZX, OP_MOVSX, OP_XCHG, OP_MUL, OP_DIV, OP_ADC, OP_SBB, OP_NOP,
  OP_STANDARD,
};
// Other code uses these two numbers through FilterVM; the assert keeps them equal to the enum.
static_assert(OP_STANDARD == FilterVM::OP_STANDARD && OP_RET == FilterVM::OP_RET, "opcode numbers");

using vm::MEMORY_MASK;
using vm::MEMORY_SIZE;

// Flags of the logic and increment group: Z alone, or the sign of the result.
inline uint32_t ResultFlags(uint32_t r) { return r == 0 ? FilterVM::FLAG_Z : (r & FilterVM::FLAG_S); }

}  // namespace

// The memory is still null here if the machine never placed data or ran a program.
FilterVM::~FilterVM() { HeapRelease(memory); }

void FilterVM::EnsureMemory() {
  if (memory != nullptr) return;
  memory = static_cast<uint8_t*>(HeapAllocateOrExit(MEMORY_SIZE + vm::MEMORY_SPARE));
  // Programs may read memory they never wrote; zeroing it once makes such
  // reads repeatable. It is not cleared again between runs.
  FillBytes(memory, 0, MEMORY_SIZE + vm::MEMORY_SPARE);
}

void FilterVM::PlaceInMemory(uint32_t pos, const uint8_t* bytes, uint32_t size) {
  EnsureMemory();
  // A source already at memory + pos is left in place, as when a chained filter's output starts at
  // 0 and is placed at 0.
  if (pos >= MEMORY_SIZE || memory + pos == bytes) return;
  // The copy is cut to the room left: pos 0x3FFF0 with size 0x100 moves only 0x10 bytes.
  uint32_t room = MEMORY_SIZE - pos;
  uint32_t n = size < room ? size : room;
  uint8_t* dst = memory + pos;
  const uintptr_t from = reinterpret_cast<uintptr_t>(bytes), to = reinterpret_cast<uintptr_t>(dst);
  // Disjoint ranges take the byte loop; overlapping ones go to CopyBytes.
  if (from + n <= to || from >= to + n) {
    // Blocks come from the window, apart from the memory: a plain forward
    // copy, which the compiler turns into wide moves.
    for (uint32_t i = 0; i < n; i++) dst[i] = bytes[i];
  } else {
    CopyBytes(dst, bytes, n);  // a chained filter's output, inside the memory
  }
}

// The top bits choose the kind: 1 is a register in three more bits, 00 an immediate, and 01 a
// memory operand whose next bits pick [reg], [reg + displacement] or [displacement].
void FilterVM::ReadOperand(CodeReader& code, VmOperand& op, bool byteMode) {
  uint32_t v = code.PeekBits();
  if ((v & 0x8000) != 0) {
    op.kind = OperandKind::Reg;
    op.value = (v >> 12) & 7;
    op.target = &regs[op.value];
    code.SkipBits(4);
  } else if ((v & 0xC000) == 0) {
    op.kind = OperandKind::Imm;
    if (byteMode) {
      // A byte-mode immediate is the 8 bits after the 00 prefix, 10 bits in all.
      op.value = (v >> 6) & 0xFF;
      code.SkipBits(10);
    } else {
      // A word immediate uses the full number coding after the prefix.
      code.SkipBits(2);
      op.value = code.ReadNumber();
    }
  } else {
    op.kind = OperandKind::Mem;
    if ((v & 0x2000) == 0) {
      op.value = (v >> 10) & 7;
      op.target = &regs[op.value];
      op.base = 0;
      code.SkipBits(6);
    } else if ((v & 0x1000) == 0) {
      op.value = (v >> 9) & 7;
      op.target = &regs[op.value];
      code.SkipBits(7);
      op.base = code.ReadNumber();
    } else {
      // Target stays null here; ParseProgram later points it at value, which is 0, so the address
      // is the displacement alone.
      op.value = 0;
      code.SkipBits(4);
      op.base = code.ReadNumber();
    }
  }
}

// Both branches below, and a bad check byte, reach the ret appended at the end, so running past
// the last decoded command returns.
void FilterVM::ParseProgram(const uint8_t* code, uint32_t length, FilterProgram& program) {
  program.commands.Clear();
  program.staticData.Clear();
  program.sharedCommands = nullptr;
  program.commandCount = 0;

  // Only decoding is bounded by MAX_PARSED_CODE; the check byte and the CRC below still cover all
  // `length` bytes.
  CodeReader reader(code, length < MAX_PARSED_CODE ? length : MAX_PARSED_CODE);

  // The first byte must equal the XOR of all the others: code 03 01 02 passes, since 1 ^ 2 = 3.
  uint8_t check = 0;
  for (uint32_t i = 1; i < length; i++) check ^= code[i];
  reader.SkipBits(8);

  VmCommand command;
  // The length test keeps code[0] from being read for empty code.
  if (length != 0 && check == code[0]) {
    StandardFilter standard = FindStandardFilter(length, Crc32::Of(code, length));
    if (standard != StandardFilter::None) {
      command.opcode = OP_STANDARD;
      command.byteMode = false;
      command.op1 = VmOperand{OperandKind::None, static_cast<uint32_t>(standard), 0, nullptr};
      command.op2 = VmOperand{OperandKind::None, 0, 0, nullptr};
      program.commands.Add(command);
    } else {
      // One flag bit says whether static data follows; its count is coded less one, so a coded
      // 0xFFFFFFFF wraps n to 0 and takes no bytes.
      uint32_t hasStatic = reader.PeekBits() & 0x8000;
      reader.SkipBits(1);
      if (hasStatic != 0) {
        uint32_t n = reader.ReadNumber() + 1;
        // Stopping at the end keeps a huge count from looping over zero bytes.
        for (uint32_t i = 0; i < n && !reader.AtEnd(); i++) {
          program.staticData.Add(static_cast<uint8_t>(reader.PeekBits() >> 8));
          reader.SkipBits(8);
        }
      }
      while (!reader.AtEnd()) {
        uint32_t v = reader.PeekBits();
        if ((v & 0x8000) != 0) {
          // A leading 1 takes five more bits: v >> 10 is then 32 to 63, giving opcodes 8 to 39; a
          // leading 0 gives 0 to 7, so every decoded opcode stays inside the 40-entry table.
          command.opcode = (v >> 10) - 24;
          reader.SkipBits(6);
        } else {
          command.opcode = v >> 12;
          reader.SkipBits(4);
        }
        uint8_t attributes = OPCODE_ATTRIBUTES[command.opcode];
        command.byteMode = false;
        if ((attributes & ATTR_BYTE_MODE) != 0) {
          command.byteMode = (reader.PeekBits() & 0x8000) != 0;
          reader.SkipBits(1);
        }
        command.op1 = VmOperand{OperandKind::None, 0, 0, nullptr};
        command.op2 = VmOperand{OperandKind::None, 0, 0, nullptr};
        int operands = attributes & 3;
        if (operands >= 1) ReadOperand(reader, command.op1, command.byteMode);
        if (operands == 2) ReadOperand(reader, command.op2, command.byteMode);
        // Only immediate targets become command indexes here; a register or memory target is used
        // as read at run time.
        if (operands == 1 && command.op1.kind == OperandKind::Imm &&
            (attributes & (ATTR_JUMP | ATTR_CALL_RET)) != 0) {
          // Small codes are offsets from this command; 256 and up are absolute.
          uint32_t d = command.op1.value;
          // Codes 256 and up are absolute: 300 means command 44. Below that, 136 to 255 map to
          // -128 to -9, 16 to 135 to 8 to 127, 8 to 15 to -8 to -1, and 0 to 7 stay as they are;
          // e.g. code 20 at command 3 targets 15.
          if (d >= 256) {
            d -= 256;
          } else {
            if (d >= 136)
              d -= 264;
            else if (d >= 16)
              d -= 8;
            else if (d >= 8)
              d -= 16;
            // Size() before the Add is this command's own index; code 10 at command 5 gives -6 +
            // 5, which wraps to 0xFFFFFFFF and so ends the program when taken.
            d += static_cast<uint32_t>(program.commands.Size());
          }
          command.op1.value = d;
        }
        program.commands.Add(command);
      }
    }
  }

  command.opcode = OP_RET;
  command.byteMode = false;
  command.op1 = VmOperand{OperandKind::None, 0, 0, nullptr};
  command.op2 = VmOperand{OperandKind::None, 0, 0, nullptr};
  program.commands.Add(command);
  // The count includes the closing ret.
  program.commandCount = static_cast<uint32_t>(program.commands.Size());

  // The list no longer moves: operands without a register refer to themselves.
  for (uint32_t i = 0; i < program.commandCount; i++) {
    VmCommand& c = program.commands[i];
    // Register-based operands already point into regs; only these point into the command itself,
    // so a moved or copied command would point back at the original.
    if (c.op1.target == nullptr) c.op1.target = &c.op1.value;
    if (c.op2.target == nullptr) c.op2.target = &c.op2.value;
  }
}

bool FilterVM::RunVmProgram(FilterProgram& program, int32_t* stepsLeft) {
  EnsureMemory();
  // R0 to R6 come from the program; R7 is set below.
  for (int i = 0; i < 7; i++) regs[i] = program.initRegs[i];

  uint32_t globalSize = static_cast<uint32_t>(program.globalData.Size());
  // Global data beyond the area is not copied.
  if (globalSize > vm::GLOBAL_AREA_SIZE) globalSize = vm::GLOBAL_AREA_SIZE;
  if (globalSize != 0) CopyBytes(memory + vm::GLOBAL_BASE, program.globalData.Data(), globalSize);
  const Array<uint8_t>& staticData =
      program.sharedStaticData != nullptr ? *program.sharedStaticData : program.staticData;
  uint32_t staticSize = static_cast<uint32_t>(staticData.Size());
  // Static data follows the global data and gets only what is left: 64 global bytes leave 0x2000 -
  // 64 = 0x1FC0 for static data.
  if (staticSize > vm::GLOBAL_AREA_SIZE - globalSize) staticSize = vm::GLOBAL_AREA_SIZE - globalSize;
  if (staticSize != 0) CopyBytes(memory + vm::GLOBAL_BASE + globalSize, staticData.Data(), staticSize);

  // The stack starts empty at the top of memory; the first push writes at 0x3FFFC, and a ret at
  // this R7 ends the program.
  regs[7] = MEMORY_SIZE;
  flags = 0;

  VmCommand* list = program.sharedCommands != nullptr ? program.sharedCommands : program.commands.Data();
  int32_t steps = stepsLeft != nullptr ? *stepsLeft : STEP_LIMIT;
  // A missing or empty command list counts as finished without running.
  bool finished = list == nullptr || program.commandCount == 0 || ExecuteCommands(list, program.commandCount, steps);
  if (!finished) list[0].opcode = OP_RET;  // a runaway program stays disabled until the filters are reset
  if (stepsLeft != nullptr) *stepsLeft = steps;

  // Both fields are masked into memory, and an output reaching the end becomes empty: pos 0x3F000
  // with size 0x1000 sums to 0x40000 and is dropped.
  uint32_t size = Load32(memory + vm::GLOBAL_BASE + vm::GLOBAL_BLOCK_LENGTH) & MEMORY_MASK;
  uint32_t pos = Load32(memory + vm::GLOBAL_BASE + vm::GLOBAL_BLOCK_POS) & MEMORY_MASK;
  if (pos + size >= MEMORY_SIZE) pos = size = 0;
  program.outputData = memory + pos;
  program.outputSize = size;
  return finished;
}

// Runs from command 0 until a ret or transfer leaves the list; every command costs a step, but the
// count is tested only when control is transferred.
bool FilterVM::ExecuteCommands(VmCommand* list, uint32_t count, int32_t& steps) {
  uint8_t* const mem = memory;
  const VmCommand* command = list;
  for (;;) {
    const VmCommand& c = *command;
    // A memory operand wraps inside memory: R1 = 0x3FFFE with displacement 4 addresses byte 2.
    uint8_t* p1 = c.op1.kind == OperandKind::Mem ? mem + ((*c.op1.target + c.op1.base) & MEMORY_MASK)
                                                 : reinterpret_cast<uint8_t*>(c.op1.target);
    uint8_t* p2 = c.op2.kind == OperandKind::Mem ? mem + ((*c.op2.target + c.op2.base) & MEMORY_MASK)
                                                 : reinterpret_cast<uint8_t*>(c.op2.target);
    const bool byteMode = c.byteMode;
    // In byte mode only byte 0 is read or written, so a register's upper bytes keep their value.
    auto get = [byteMode](const uint8_t* p) -> uint32_t { return byteMode ? p[0] : Load32(p); };
    auto put = [byteMode](uint8_t* p, uint32_t v) {
      if (byteMode)
        p[0] = static_cast<uint8_t>(v);
      else
        Store32(p, v);
    };
    uint32_t target;  // command index of a transfer of control
    switch (c.opcode) {
      case OP_MOV:
        put(p1, get(p2));
        break;
      case OP_CMP: {
        uint32_t x = get(p1), r = x - get(p2);
        // Z alone when equal; else C when the subtraction borrowed (the result is above x), plus
        // bit 31: 1 - 2 gives C and S.
        flags = r == 0 ? FLAG_Z : (r > x ? FLAG_C : 0) | (r & FLAG_S);
        break;
      }
      case OP_ADD: {
        uint32_t x = get(p1), r = x + get(p2);
        // Flags use the 32-bit sum even in byte mode, so 0xFF + 1 stores 0 yet leaves Z clear.
        flags = r == 0 ? FLAG_Z : (r < x ? FLAG_C : 0) | (r & FLAG_S);
        put(p1, r);
        break;
      }
      case OP_SUB: {
        uint32_t x = get(p1), r = x - get(p2);
        flags = r == 0 ? FLAG_Z : (r > x ? FLAG_C : 0) | (r & FLAG_S);
        put(p1, r);
        break;
      }
      case OP_JZ:
        if ((flags & FLAG_Z) != 0) {
          // Targets are read as 32-bit words: a command index for a converted immediate, otherwise
          // whatever the register or memory holds.
          target = Load32(p1);
          goto transfer;
        }
        break;
      case OP_JNZ:
        if ((flags & FLAG_Z) == 0) {
          target = Load32(p1);
          goto transfer;
        }
        break;
      case OP_INC: {
        uint32_t r = get(p1) + 1;
        // Increment and decrement never set C.
        flags = ResultFlags(r);
        put(p1, r);
        break;
      }
      case OP_DEC: {
        uint32_t r = get(p1) - 1;
        flags = ResultFlags(r);
        put(p1, r);
        break;
      }
      case OP_JMP:
        target = Load32(p1);
        goto transfer;
      case OP_XOR: {
        uint32_t r = get(p1) ^ get(p2);
        flags = ResultFlags(r);
        put(p1, r);
        break;
      }
      case OP_AND: {
        uint32_t r = get(p1) & get(p2);
        flags = ResultFlags(r);
        put(p1, r);
        break;
      }
      case OP_OR: {
        uint32_t r = get(p1) | get(p2);
        flags = ResultFlags(r);
        put(p1, r);
        break;
      }
      case OP_TEST:
        flags = ResultFlags(get(p1) & get(p2));
        break;
      case OP_JS:
        if ((flags & FLAG_S) != 0) {
          target = Load32(p1);
          goto transfer;
        }
        break;
      case OP_JNS:
        if ((flags & FLAG_S) == 0) {
          target = Load32(p1);
          goto transfer;
        }
        break;
      case OP_JB:
        if ((flags & FLAG_C) != 0) {
          target = Load32(p1);
          goto transfer;
        }
        break;
      case OP_JBE:
        if ((flags & (FLAG_C | FLAG_Z)) != 0) {
          target = Load32(p1);
          goto transfer;
        }
        break;
      case OP_JA:
        if ((flags & (FLAG_C | FLAG_Z)) == 0) {
          target = Load32(p1);
          goto transfer;
        }
        break;
      case OP_JAE:
        if ((flags & FLAG_C) == 0) {
          target = Load32(p1);
          goto transfer;
        }
        break;
      case OP_PUSH: {
        // Push and pop always move whole words and step R7 by 4.
        uint32_t x = Load32(p1);
        regs[7] -= 4;
        Store32(mem + (regs[7] & MEMORY_MASK), x);
        break;
      }
      case OP_POP:
        Store32(p1, Load32(mem + (regs[7] & MEMORY_MASK)));
        regs[7] += 4;
        break;
      case OP_CALL:
        target = Load32(p1);
        regs[7] -= 4;
        // The return address is the index of the command after the call.
        Store32(mem + (regs[7] & MEMORY_MASK), static_cast<uint32_t>(command - list) + 1);
        goto transfer;
      case OP_RET:
        // An R7 at or above MEMORY_SIZE means the stack is empty, so ret ends the run; a popped
        // index outside the list also ends it, and R7 is advanced only for an index inside the
        // list.
        if (regs[7] >= MEMORY_SIZE) return true;
        target = Load32(mem + (regs[7] & MEMORY_MASK));
        if (target >= count) return true;
        if (--steps <= 0) return false;
        regs[7] += 4;
        command = list + target;
        continue;
      case OP_NOT:
        put(p1, ~get(p1));
        break;
      case OP_SHL: {
        uint32_t x = get(p1), y = get(p2), r = x << (y & 31);
        // C is the last bit shifted out, bit 31 of x shifted one place less; for a count of 0 that
        // is bit 0 of x, as (0 - 1) & 31 is 31.
        flags = ((x << ((y - 1) & 31)) & 0x80000000 ? FLAG_C : 0) | ResultFlags(r);
        put(p1, r);
        break;
      }
      case OP_SHR: {
        uint32_t x = get(p1), y = get(p2), r = x >> (y & 31);
        // Counts are taken mod 32, so a count of 33 shifts by 1; C is bit 0 of x shifted one place
        // less.
        flags = ((x >> ((y - 1) & 31)) & 1 ? FLAG_C : 0) | ResultFlags(r);
        put(p1, r);
        break;
      }
      case OP_SAR: {
        uint32_t x = get(p1), y = get(p2);
        // The arithmetic shift comes from the signed cast; the C bit matches a logical shift for
        // every count up to 31.
        uint32_t r = static_cast<uint32_t>(static_cast<int32_t>(x) >> (y & 31));
        flags = ((x >> ((y - 1) & 31)) & 1 ? FLAG_C : 0) | ResultFlags(r);
        put(p1, r);
        break;
      }
      case OP_NEG: {
        uint32_t r = 0u - get(p1);
        // NEG sets C for every nonzero result.
        flags = r == 0 ? FLAG_Z : FLAG_C | (r & FLAG_S);
        put(p1, r);
        break;
      }
      case OP_PUSHA: {
        uint32_t sp = regs[7];
        // R0 goes to sp - 4 and so on down to R7, the old sp, at sp - 32.
        for (uint32_t i = 0; i < 8; i++) Store32(mem + ((sp - 4 - 4 * i) & MEMORY_MASK), regs[i]);
        regs[7] = sp - 32;
        break;
      }
      case OP_POPA: {
        uint32_t sp = regs[7];
        // The lowest word loads R7 first, so R7 returns to the value PUSHA stored rather than
        // being advanced by 32.
        for (uint32_t i = 0; i < 8; i++) regs[7 - i] = Load32(mem + ((sp + 4 * i) & MEMORY_MASK));
        break;
      }
      case OP_PUSHF:
        regs[7] -= 4;
        Store32(mem + (regs[7] & MEMORY_MASK), flags);
        break;
      case OP_POPF:
        flags = Load32(mem + (regs[7] & MEMORY_MASK));
        regs[7] += 4;
        break;
      case OP_MOVZX:
        // Only the source's first byte is read; the whole 32-bit destination is written.
        Store32(p1, p2[0]);
        break;
      case OP_MOVSX:
        Store32(p1, static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(p2[0]))));
        break;
      case OP_XCHG: {
        // The first value is saved before it is overwritten, so the swap needs no temporary
        // operand.
        uint32_t x = get(p1);
        put(p1, get(p2));
        put(p2, x);
        break;
      }
      case OP_MUL:
        // MUL and DIV leave the flags unchanged.
        put(p1, get(p1) * get(p2));
        break;
      case OP_DIV: {
        uint32_t y = get(p2);
        // A zero divisor leaves the destination unchanged.
        if (y != 0) put(p1, get(p1) / y);
        break;
      }
      case OP_ADC: {
        // The carry is 0 or 1; r == x with a carry means y + 1 wrapped, as when y is 0xFFFFFFFF.
        uint32_t carry = flags & FLAG_C;
        uint32_t x = get(p1), r = x + get(p2) + carry;
        flags = r == 0 ? FLAG_Z : ((r < x || (r == x && carry != 0)) ? FLAG_C : 0) | (r & FLAG_S);
        put(p1, r);
        break;
      }
      case OP_SBB: {
        uint32_t carry = flags & FLAG_C;
        uint32_t x = get(p1), r = x - get(p2) - carry;
        flags = r == 0 ? FLAG_Z : ((r > x || (r == x && carry != 0)) ? FLAG_C : 0) | (r & FLAG_S);
        put(p1, r);
        break;
      }
      case OP_STANDARD:
        // A native routine works on the same memory and registers and counts as one step.
        RunStandardFilter(static_cast<StandardFilter>(c.op1.value), mem, regs);
        break;
      default:  // OP_NOP
        break;
    }
    // Straight-line commands decrement steps without testing them; a later transfer or ret catches
    // an exhausted count.
    command++;
    steps--;
    continue;

  transfer:
    // An index outside the list ends the run normally, like the wrapped -1 from a backward offset
    // at command 5.
    if (target >= count) return true;
    if (--steps <= 0) return false;
    command = list + target;
  }
}
