#include "unpack/filters.h"

#include <new>

#include "support/byte_order.h"
#include "support/memory.h"
#include "support/text.h"
#include "unpack/code_reader.h"
#include "unpack/lz_format.h"

namespace {

using lz::WINDOW_MASK;
// Added to a block start whose flag says so, to code starts of 258 and more
// in fewer bits.
constexpr uint32_t START_BIAS = 258;
// Stored static data is given to a pending block only below this size, so
// that it fits the global area after the fixed fields.
constexpr uint32_t MAX_SHARED_STATIC = vm::GLOBAL_AREA_SIZE - 1;

enum DefinitionFlags : uint32_t {
  DEF_PROGRAM = 0x80,      // a program number is coded
  DEF_START_BIAS = 0x40,   // add START_BIAS to the block start
  DEF_LENGTH = 0x20,       // the block length is coded
  DEF_REGISTERS = 0x10,    // a register mask and values follow
  DEF_USER_DATA = 0x08,    // user global data follows
};

FilterDef* NewFilterDef() {
  FilterDef* def = new (HeapAllocateOrExit(sizeof(FilterDef))) FilterDef();
  def->blockStart = 0;
  def->blockLength = 0;
  def->execCount = 0;
  def->skipOnce = false;
  return def;
}

void DeleteFilterDef(FilterDef* def) {
  if (def == nullptr) return;
  def->~FilterDef();
  HeapRelease(def);
}

}  // namespace

void FilterState::ResetFilters() {
  for (size_t i = 0; i < programs.Size(); i++) DeleteFilterDef(programs[i]);
  for (size_t i = 0; i < pending.Size(); i++) DeleteFilterDef(pending[i].def);
  programs.Clear();
  pending.Clear();
  pendingCount = 0;
  lastLengths.Clear();
  lastProgram = 0;
}

void FilterState::StartEntry() {
  entrySteps = 0;
  stepsExhausted = false;
}

void FilterState::EmptySlot(size_t i) {
  DeleteFilterDef(pending[i].def);
  pending[i].def = nullptr;
  pending[i].emptiedAt = definitions;
  pendingCount--;
}

size_t FilterState::NextSlot(size_t i) const {
  size_t next = i + 1;
  while (next < pending.Size() && pending[next].def == nullptr && pending[next].emptiedAt != definitions) next++;
  return next;
}

void FilterState::CompactPending() {
  size_t used = 0;
  for (size_t i = 0; i < pending.Size(); i++)
    if (pending[i].def != nullptr) pending[used++] = pending[i];
  pending.Resize(used);
}

bool FilterState::DefineFilter(uint32_t flags, const uint8_t* body, uint32_t length, uint32_t writePos,
                               uint32_t flushedPos) {
  vm.EnsureMemory();
  // A damaged body that reads past its end reads zeros.
  CodeReader r(body, length < MAX_BODY ? length : MAX_BODY);

  uint32_t number = lastProgram;
  if ((flags & DEF_PROGRAM) != 0) {
    number = r.ReadNumber();
    if (number == 0)
      ResetFilters();  // then program 0, as a new one
    else
      number--;
  }
  if (INPUT_DAMAGED(number > programs.Size() || number > lastLengths.Size())) return false;

  lastProgram = number;
  const bool isNew = number == programs.Size();
  if (isNew) {
    programs.Add(NewFilterDef());
    lastLengths.Add(0);
  } else {
    programs[number]->execCount++;
  }
  FilterDef* stored = programs[number];

  // The new block goes after every waiting one; the slots emptied so far
  // no longer separate blocks (see `pending`).
  definitions++;
  if (INPUT_DAMAGED(pendingCount >= MAX_PENDING)) return false;
  if (pending.Size() - pendingCount > pendingCount + 32) CompactPending();
  FilterDef* def = NewFilterDef();
  pending.Add(PendingSlot{def, 0});
  pendingCount++;
  def->execCount = stored->execCount;

  uint32_t start = r.ReadNumber();
  if ((flags & DEF_START_BIAS) != 0) start += START_BIAS;
  def->blockStart = (start + writePos) & WINDOW_MASK;
  def->blockLength = (flags & DEF_LENGTH) != 0 ? r.ReadNumber() : lastLengths[number];
  // A start beyond the free part of the window refers to bytes that will be
  // decoded only after the window has wrapped past the unwritten ones.
  def->skipOnce = flushedPos != writePos && start >= ((flushedPos - writePos) & WINDOW_MASK);
  lastLengths[number] = def->blockLength;

  uint32_t* regs = def->program.initRegs;
  for (int i = 0; i < 7; i++) regs[i] = 0;
  regs[3] = vm::GLOBAL_BASE;
  regs[4] = def->blockLength;
  regs[5] = def->execCount;
  if ((flags & DEF_REGISTERS) != 0) {
    uint32_t mask = r.PeekBits() >> 9;
    r.SkipBits(7);
    for (int i = 0; i < 7; i++)
      if ((mask & (1u << i)) != 0) regs[i] = r.ReadNumber();
  }

  bool ok = true;
  if (isNew) {
    uint32_t codeSize = r.ReadNumber();
    if (INPUT_DAMAGED(codeSize == 0 || codeSize > MAX_BYTECODE)) {
      ok = false;
    } else {
      code.Resize(codeSize);
      for (uint32_t i = 0; i < codeSize; i++) code[i] = r.ReadByte();
      vm.ParseProgram(code.Data(), codeSize, stored->program);
    }
  }
  if (ok) {
    FilterProgram& program = def->program;
    program.sharedCommands = stored->program.commands.Data();
    program.commandCount = stored->program.commandCount;
    const Array<uint8_t>& staticData = stored->program.staticData;
    if (staticData.Size() >= 1 && staticData.Size() <= MAX_SHARED_STATIC) program.sharedStaticData = &staticData;

    program.globalData.Resize(vm::FIXED_GLOBALS);
    uint8_t* globals = program.globalData.Data();
    FillBytes(globals, 0, vm::FIXED_GLOBALS);
    for (int i = 0; i < 7; i++) Store32(globals + 4 * i, regs[i]);
    Store32(globals + vm::GLOBAL_BLOCK_LENGTH, def->blockLength);
    Store32(globals + vm::GLOBAL_EXEC_COUNT, def->execCount);

    if ((flags & DEF_USER_DATA) != 0) {
      uint32_t userSize = r.ReadNumber();
      if (INPUT_DAMAGED(userSize > MAX_USER_DATA)) {
        ok = false;
      } else {
        // A run sees no more than the global area; the rest is not kept.
        if (userSize > vm::GLOBAL_AREA_SIZE - vm::FIXED_GLOBALS) userSize = vm::GLOBAL_AREA_SIZE - vm::FIXED_GLOBALS;
        program.globalData.Resize(vm::FIXED_GLOBALS + userSize);
        uint8_t* user = program.globalData.Data() + vm::FIXED_GLOBALS;
        for (uint32_t i = 0; i < userSize; i++) user[i] = r.ReadByte();
      }
    }
  }
  if (!ok) {
    // The entry ends here; the block must not be run by a later write-out.
    DeleteFilterDef(def);
    pending.Resize(pending.Size() - 1);
    pendingCount--;
    return false;
  }

  const VmCommand* first = stored->program.commandCount != 0 ? stored->program.commands.Data() : nullptr;
  if (first != nullptr && first->opcode == FilterVM::OP_STANDARD && first->op1.value < 8)
    usedTypes |= 1u << first->op1.value;
  else
    usedTypes |= 1;
  return true;
}

bool FilterState::RunFilter(FilterDef* def, int64_t writtenBefore) {
  const uint64_t written = static_cast<uint64_t>(writtenBefore);
  def->program.initRegs[6] = static_cast<uint32_t>(written);
  uint8_t* globals = def->program.globalData.Data();
  if (def->program.globalData.Size() >= vm::FIXED_GLOBALS) {
    Store32(globals + vm::GLOBAL_WRITTEN_LOW, static_cast<uint32_t>(written));
    Store32(globals + vm::GLOBAL_WRITTEN_HIGH, static_cast<uint32_t>(written >> 32));
  }
  // The entry's budget as its output stands with this block.
  const int64_t budget = ENTRY_BASE_STEPS + STEPS_PER_BYTE * (writtenBefore + def->blockLength) - entrySteps;
  const int32_t limit = budget < FilterVM::STEP_LIMIT ? static_cast<int32_t>(budget) : FilterVM::STEP_LIMIT;
  if (INPUT_DAMAGED(limit <= 0)) return false;
  int32_t steps = limit;
  bool finished = vm.RunVmProgram(def->program, &steps);
  entrySteps += limit - steps;
  // Running out of a whole run's limit only disables the program.
  return !INPUT_DAMAGED(!finished && limit < FilterVM::STEP_LIMIT);
}

uint32_t FilterState::FlushWithFilters(WindowOutput& output, uint32_t flushedPos, uint32_t writePos) {
  if (stepsExhausted) return flushedPos;
  const uint8_t* const window = output.Window();
  uint32_t border = flushedPos;
  uint32_t avail = (writePos - border) & WINDOW_MASK;
  for (size_t i = 0; i < pending.Size(); i++) {
    FilterDef* def = pending[i].def;
    if (def == nullptr) continue;
    if (def->skipOnce) {
      def->skipOnce = false;
      continue;
    }
    const uint32_t start = def->blockStart;
    // Not started within the decoded data yet.
    if (((start - border) & WINDOW_MASK) >= avail) continue;
    if (border != start) {
      output.WriteArea(border, start);
      border = start;
      avail = (writePos - border) & WINDOW_MASK;
    }
    if (def->blockLength > avail) {
      // Not complete: everything from here on waits for more data.
      for (size_t j = i; j < pending.Size(); j++)
        if (pending[j].def != nullptr) pending[j].def->skipOnce = false;
      return border;
    }

    const uint32_t end = (start + def->blockLength) & WINDOW_MASK;
    if (start < end || end == 0) {
      vm.PlaceInMemory(0, window + start, def->blockLength);
    } else {
      // A block across the window's end is placed in one piece.
      const uint32_t first = lz::WINDOW_SIZE - start;
      vm.PlaceInMemory(0, window + start, first);
      vm.PlaceInMemory(first, window, end);
    }
    // Out of steps: nothing from this block on is written.
    stepsExhausted = !RunFilter(def, output.Done());
    if (stepsExhausted) return border;
    uint8_t* out = def->program.outputData;
    uint32_t size = def->program.outputSize;
    EmptySlot(i);

    for (size_t n = NextSlot(i); n < pending.Size(); n = NextSlot(i)) {
      FilterDef* next = pending[n].def;
      if (next == nullptr || next->blockStart != start || next->blockLength != size || next->skipOnce) break;
      vm.PlaceInMemory(0, out, size);
      stepsExhausted = !RunFilter(next, output.Done());
      if (stepsExhausted) return border;
      out = next->program.outputData;
      size = next->program.outputSize;
      EmptySlot(n);
      i = n;
    }

    output.WriteFiltered(out, size);

    border = end;
    avail = (writePos - border) & WINDOW_MASK;
  }
  output.WriteArea(border, writePos);
  return writePos;
}

void DescribeFilterTypes(uint32_t usedTypes, char* text, size_t size) {
  static const char* const NAMES[8] = {"custom", "x86", "x86+jmp", "ia64", "rgb", "audio", "delta", "text"};
  if (size == 0) return;
  text[0] = 0;
  for (uint32_t t = 1; t <= 8; t++) {
    uint32_t type = t & 7;  // standard ones first, custom programs last
    if ((usedTypes & (1u << type)) == 0) continue;
    if (text[0] != 0) AppendTextBounded(text, " ", size);
    AppendTextBounded(text, NAMES[type], size);
  }
}
