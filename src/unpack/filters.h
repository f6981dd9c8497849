// Filter definitions and their scheduling: the part of the LZ decoder that
// reads filter definitions from the stream, keeps the stored programs and the
// blocks waiting to be filtered, and at write-out time passes each block
// through the filter machine instead of writing the raw window bytes.
//
// A definition names a program (sending its bytecode the first time), says
// where its block starts relative to the current output position, how long it
// is and with which registers and data it runs. Blocks are written in the
// order of their definitions; a block that is not yet fully decoded holds back
// everything after it. Filters defined for the same block start, each taking
// the previous one's output length, run one after the other (chaining).
//
// All of this state belongs to the LzDecoder: it carries over between the
// entries of a solid stream and is reset with a non-solid entry. The decoder
// hands over its window positions (the next byte to decode, `writePos`, and
// the first byte not yet written out, `flushedPos`) and keeps them: the
// filter stage reads the window and writes the output only through a
// WindowOutput.
#pragma once

#include "support/array.h"
#include "unpack/filter_vm.h"
#include "unpack/window_output.h"

// A stored program, or a block waiting to be filtered.
struct FilterDef {
  uint32_t blockStart;  // window position of the block's first byte (pending blocks)
  uint32_t blockLength;
  // Stored program: uses after its first definition. Pending block: the
  // program's count when the block was defined.
  uint32_t execCount;
  bool skipOnce;  // the next write-out passes over this block once
  // Stored program: its parsed code and static data. Pending block: shares
  // the stored program's commands, with its own registers and data.
  FilterProgram program;
};

class FilterState {
 public:
  static constexpr uint32_t MAX_BYTECODE = 0xFFFF;
  static constexpr uint32_t MAX_USER_DATA = 0xFFFF;
  // The body a definition is parsed from is cut to this many bytes.
  static constexpr uint32_t MAX_BODY = 0x8000;
  // More blocks waiting at once than any packer writes: a definition beyond
  // them is damage. Each holds at most a global area of data, so the waiting
  // blocks never take more than MAX_PENDING * GLOBAL_AREA_SIZE bytes.
  static constexpr uint32_t MAX_PENDING = 8192;
  // The steps the programs of one entry may take: a run's whole limit to
  // begin with, and this many more for every byte of the entry's output.
  // Real programs take a few steps a byte; a stream of looping programs ends
  // after about one run's limit instead of one for each program.
  static constexpr int64_t ENTRY_BASE_STEPS = FilterVM::STEP_LIMIT;
  static constexpr int64_t STEPS_PER_BYTE = 128;

  FilterState() = default;
  ~FilterState() { ResetFilters(); }
  FilterState(const FilterState&) = delete;
  FilterState& operator=(const FilterState&) = delete;

  // Forgets every stored program and pending block.
  void ResetFilters();
  // A new entry: its programs start with a fresh step budget.
  void StartEntry();
  // The entry's programs used up their steps: a block was left unwritten,
  // and nothing more of the entry is written.
  bool StepsExhausted() const { return stepsExhausted; }
  // Parses the body of a definition with flag byte `flags` and defines the
  // program and the pending block. False for a bad definition; its pending
  // block is then removed again.
  bool DefineFilter(uint32_t flags, const uint8_t* body, uint32_t length, uint32_t writePos,
                    uint32_t flushedPos);
  // The write-out of the window from flushedPos to writePos, with the
  // pending blocks filtered. Returns the new flushedPos: writePos, or the
  // start of a block that is not complete yet.
  uint32_t FlushWithFilters(WindowOutput& output, uint32_t flushedPos, uint32_t writePos);
  bool HasPending() const { return pendingCount != 0; }

  // A slot of the pending list: a block, or the empty place one left.
  struct PendingSlot {
    FilterDef* def;
    uint64_t emptiedAt;  // `definitions` when the slot was emptied
  };

  FilterVM vm;
  Array<FilterDef*> programs;  // stored programs by number
  Array<uint32_t> lastLengths; // each program's most recent block length
  uint32_t lastProgram = 0;    // program of the previous definition
  // The blocks in definition order. The format compacts this list at every
  // definition (only neighbours in the compacted list are chained); to keep
  // that in constant time, a slot emptied before the latest definition counts
  // as gone, and the list is compacted for real only once it is mostly empty.
  Array<PendingSlot> pending;
  size_t pendingCount = 0;     // slots that hold a block
  uint64_t definitions = 0;    // definitions that reached the compaction
  // Bit t set when a standard filter of type t was defined since the owner
  // last cleared it, bit 0 for any other program. For listings.
  uint32_t usedTypes = 0;
  Array<uint8_t> body;  // the definition being read

 private:
  // Runs one pending block's program on the machine as the entry stands;
  // false when the entry's step budget ran out.
  bool RunFilter(FilterDef* def, int64_t written);
  void EmptySlot(size_t i);
  // The slot after i in the compacted list, or pending.Size().
  size_t NextSlot(size_t i) const;
  void CompactPending();

  int64_t entrySteps = 0;  // steps this entry's programs have taken
  bool stepsExhausted = false;

  Array<uint8_t> code;  // the bytecode of a new program
};

// Names of the filters in a usedTypes mask, separated by spaces ("x86 delta",
// "custom" for programs that are not standard ones), into `text` of `size`
// bytes; empty when the mask is 0.
void DescribeFilterTypes(uint32_t usedTypes, char* text, size_t size);
