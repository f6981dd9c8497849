/*
 * Streams an entry's bytes through a buffer, cuts them into blocks and sends each block to the
 * encoder either unchanged or forward-filtered, preceded by a filter definition. Write appends to
 * buffer_ and calls Process, which forms a block only once the bytes it needs are present (a
 * header's worth, a whole frame block or a whole segment), except when final. Emit advances
 * consumed_ and position_ together, so buffer_[consumed_] always sits at entry offset position_.
 * StartEntry resets the per-entry state, and resets definitions_ only for non-solid entries;
 * FinishEntry must follow the last Write so the held tail is sent.
 */
#include "pack/filter_stage.h"

#include "pack/forward_filters.h"

namespace {

// Generic data is judged in segments of this size; neighbouring x86
// segments are merged into one block of up to MERGED_X86 bytes, so that a
// long code section needs few definitions.
constexpr uint32_t SEGMENT = 0x10000;
// A merged block is at most three segments (0x30000 bytes), which stays below MAX_X86_BLOCK
// (0x3BFFF).
constexpr uint32_t MERGED_X86 = 3 * SEGMENT;
static_assert(MERGED_X86 <= MAX_X86_BLOCK, "x86 blocks must fit the filter memory");
// Bytes of an entry's start read for a picture or sound header.
constexpr uint32_t HEADER_BYTES = 4096;
// Sent bytes are dropped from the buffer once this many have gathered.
constexpr size_t COMPACT_AT = 1 << 20;

// Both x86 variants count, so a plain call segment and a call-and-jump segment can be merged into
// one block.
bool IsX86(StandardFilter t) { return t == StandardFilter::X86Call || t == StandardFilter::X86CallJump; }

}  // namespace

// True once any filter type has at least one block in this entry.
bool FilterStage::Usage::Any() const {
  for (uint32_t b : blocks)
    if (b != 0) return true;
  return false;
}

std::string FilterStage::Usage::Describe() const {
  std::string text;
  // The count starts at 1, so slot 0 never appears in the text, and names come out in order of the
  // StandardFilter value.
  for (int t = 1; t < 8; t++) {
    if (blocks[t] == 0) continue;
    if (!text.empty()) text += ' ';
    text += FilterName(static_cast<StandardFilter>(t));
  }
  return text;
}

// Clearing layoutKnown_ makes the next Process read a picture or sound header again from the new
// entry's first bytes.
void FilterStage::StartEntry(bool solid, uint64_t entrySize) {
  encoder_->StartEntry(solid);
  // A non-solid entry starts the decoder with no programs; so must we.
  if (!solid) definitions_.Reset();
  buffer_.clear();
  consumed_ = 0;
  position_ = 0;
  entrySize_ = entrySize;
  layoutKnown_ = false;
  layout_ = EntryLayout();
  usage_ = Usage();
  blocks_.clear();
}

void FilterStage::Write(const uint8_t* data, size_t size) {
  if (!enabled_) {
    encoder_->Write(data, size);
    position_ += size;
    return;
  }
  // Bytes are held until Process can form whole blocks, so several Writes may pass before anything
  // reaches the encoder.
  buffer_.insert(buffer_.end(), data, data + size);
  Process(false);
}

void FilterStage::FinishEntry() {
  if (enabled_) Process(true);
  encoder_->FinishEntry();
}

const std::vector<uint8_t>& FilterStage::Bytecode(StandardFilter type) {
  // Each type's bytecode is built on first use and kept, with its slot chosen by the low three
  // bits of the type.
  std::vector<uint8_t>& code = bytecodes_[static_cast<uint32_t>(type) & 7];
  if (code.empty()) code = StandardFilterBytecode(type);
  return code;
}

void FilterStage::Process(bool final) {
  // Each pass forms one block from the unsent bytes and emits it. The loop stops when nothing is
  // left, or (unless final) when the block being formed lacks bytes.
  for (;;) {
    const size_t avail = buffer_.size() - consumed_;
    if (avail == 0) break;
    const uint8_t* data = buffer_.data() + consumed_;
    if (!layoutKnown_) {
      // The layout is judged from up to HEADER_BYTES bytes; an entry shorter than that is judged
      // at FinishEntry from whatever arrived.
      if (avail < HEADER_BYTES && !final) break;
      layout_ = DetectEntryLayout(data, avail, entrySize_);
      layoutKnown_ = true;
    }

    FilterBlock block;
    block.start = position_;
    const bool framed = layout_.kind != EntryLayout::Kind::Generic;
    if (framed && position_ < layout_.dataStart) {
      // The header: sent as it is, as far as it is here.
      uint64_t left = layout_.dataStart - position_;
      block.length = static_cast<uint32_t>(left < avail ? left : avail);
    } else if (framed && position_ < layout_.dataEnd) {
      const uint32_t unit = layout_.unit;
      // Blocks hold as many whole units as fit under MAX_TWO_BUFFER_BLOCK, so rows and frames are
      // never split. For example, with 3000-byte rows, 0x1DFFF / 3000 = 40 rows, which gives
      // 120000 bytes.
      uint64_t want = static_cast<uint64_t>(MAX_TWO_BUFFER_BLOCK / unit) * unit;
      uint64_t left = layout_.dataEnd - position_;
      if (want > left) want = left;
      // Until the entry ends, the full block is awaited; at the end a shorter last block is taken.
      if (avail < want && !final) break;
      block.length = static_cast<uint32_t>(want < avail ? want : avail);
      if (layout_.kind == EntryLayout::Kind::Audio) {
        FilterBlock sound = ClassifySoundBlock(data, block.length, position_, unit);
        block.type = sound.type;
        block.r0 = sound.r0;
      } else if (encoder_->WantsPictureFilters()) {
        // 24-bit rows whose length is a multiple of 3 get the image filter with r0 = row length
        // and r1 left at 0. 32-bit pixels get delta over 4 lanes, and other depths stay
        // unfiltered.
        if (layout_.bitsPerPixel == 24 && unit % 3 == 0) {
          block.type = StandardFilter::Rgb;
          block.r0 = unit;
        } else if (layout_.bitsPerPixel == 32) {
          block.type = StandardFilter::Delta;
          block.r0 = 4;
        }
      }
    } else {
      if (avail < SEGMENT && !final) break;
      uint32_t length = static_cast<uint32_t>(avail < SEGMENT ? avail : SEGMENT);
      if (framed && layout_.dataEnd > position_ && layout_.dataEnd - position_ < length)
        length = static_cast<uint32_t>(layout_.dataEnd - position_);
      block = ClassifySegment(data, length, position_);
      // Merge following x86 segments while they are here to judge.
      while (IsX86(block.type) && block.length + SEGMENT <= MERGED_X86) {
        size_t rest = avail - block.length;
        if (rest < SEGMENT && !final) break;
        uint32_t next = static_cast<uint32_t>(rest < SEGMENT ? rest : SEGMENT);
        // At the end of the entry nothing may follow the block, so the merge stops.
        if (next == 0) break;
        FilterBlock more = ClassifySegment(data + block.length, next, position_ + block.length);
        if (!IsX86(more.type)) break;
        // One call-and-jump segment makes the whole merged block translate E9 as well.
        if (more.type == StandardFilter::X86CallJump) block.type = more.type;
        block.length += next;
      }
    }
    Emit(block);
  }
  // Sent bytes are erased only after a megabyte has gathered or when everything was sent, so the
  // erase that shifts the vector stays rare.
  if (consumed_ >= COMPACT_AT || consumed_ == buffer_.size()) {
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(consumed_));
    consumed_ = 0;
  }
}

void FilterStage::Emit(const FilterBlock& block) {
  // The pointer is taken before consumed_ advances, so it addresses this block's bytes.
  const uint8_t* data = buffer_.data() + consumed_;
  const uint32_t length = block.length;
  consumed_ += length;
  position_ += length;

  bool filtered = false;
  if (block.type != StandardFilter::None) {
    scratch_.resize(length);
    switch (block.type) {
      case StandardFilter::X86Call:
      case StandardFilter::X86CallJump:
        // The x86 transform works in place, so it runs on a copy. If not every displacement could
        // be coded, the copy is dropped and the original bytes go out below.
        scratch_.assign(data, data + length);
        filtered = ForwardX86(scratch_.data(), length, static_cast<uint32_t>(block.start),
                              block.type == StandardFilter::X86CallJump);
        break;
      case StandardFilter::Delta:
        ForwardDelta(data, length, block.r0, scratch_.data());
        filtered = true;
        break;
      case StandardFilter::Rgb:
        // False when the row length is not a multiple of 3 or is under 6; the block is then sent
        // plain.
        filtered = ForwardRgb(data, length, block.r0, block.r1, scratch_.data());
        break;
      case StandardFilter::Audio:
        ForwardAudio(data, length, block.r0, scratch_.data());
        filtered = true;
        break;
      default:
        break;
    }
  }
  if (filtered) {
    const uint32_t registers[7] = {block.r0, block.r1, 0, 0, 0, 0, 0};
    // Bit 0 marks a nonzero r0 and bit 1 a nonzero r1.
    uint32_t mask = (block.r0 != 0 ? 1u : 0u) | (block.r1 != 0 ? 2u : 0u);
    std::vector<uint8_t> definition = definitions_.Define(Bytecode(block.type), 0, length, registers, mask);
    // An empty definition means the block is sent unfiltered, and it is not counted in usage_ or
    // blocks_.
    if (definition.empty()) {
      filtered = false;
    } else {
      // The definition goes ahead of the transformed bytes so that it applies to the block that
      // follows it.
      encoder_->EmitFilterDefinition(definition.data(), definition.size());
      encoder_->Write(scratch_.data(), length);
      uint32_t t = static_cast<uint32_t>(block.type) & 7;
      usage_.blocks[t]++;
      usage_.bytes[t] += length;
      blocks_.push_back(block);
    }
  }
  if (!filtered) encoder_->Write(data, length);
}
