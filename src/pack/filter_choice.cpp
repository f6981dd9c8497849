#include "pack/filter_choice.h"

#include <math.h>
#include <string.h>

#include <vector>

#include "pack/forward_filters.h"
#include "pack/match_common.h"

namespace {

// Samples of this many bytes decide the statistics of a segment.
constexpr uint32_t DELTA_SAMPLE = 16384;
constexpr uint32_t DELTA_WIDTHS[] = {1, 2, 3, 4, 5, 6, 7, 8, 10, 12, 14, 16, 20, 24, 28, 32};
// A power of two above the calls of a segment.
constexpr int TARGET_BITS = 13;
constexpr uint32_t TARGET_SLOTS = 1u << TARGET_BITS;

struct CallStats {
  uint32_t calls = 0;    // near displacements after E8
  uint32_t callHits = 0; // of which the absolute target was seen before
  uint32_t jumps = 0;    // the same after E9
  uint32_t jumpHits = 0;
};

// Counts near calls and jumps and how often their absolute targets repeat:
// repeats are what the filter turns into matches.
CallStats CountCalls(const uint8_t* data, uint32_t length, uint64_t offset) {
  CallStats stats;
  if (length < 5) return stats;
  std::vector<uint32_t> seen(TARGET_SLOTS, 0xFFFFFFFF);
  for (uint32_t p = 0; p + 4 < length; p++) {
    uint8_t b = data[p];
    if (b != 0xE8 && b != 0xE9) continue;
    uint8_t top = data[p + 4];
    if (top != 0 && top != 0xFF) continue;
    uint32_t target = Load32(data + p + 1) + static_cast<uint32_t>(offset) + p + 1;
    uint32_t slot = LzHash(target, LzHashShift(TARGET_BITS));
    bool hit = false;
    for (uint32_t probe = 0; probe < 8; probe++) {
      uint32_t& s = seen[(slot + probe) & (TARGET_SLOTS - 1)];
      if (s == target) {
        hit = true;
        break;
      }
      if (s == 0xFFFFFFFF) {
        s = target;
        break;
      }
    }
    if (b == 0xE8) {
      stats.calls++;
      stats.callHits += hit ? 1 : 0;
    } else {
      stats.jumps++;
      stats.jumpHits += hit ? 1 : 0;
    }
    p += 4;
  }
  return stats;
}

double DeltaEntropy(const uint8_t* data, uint32_t length, uint32_t width) {
  if (length <= width) return 8.0;
  uint32_t counts[256] = {};
  for (uint32_t i = width; i < length; i++) counts[static_cast<uint8_t>(data[i] - data[i - width])]++;
  double n = length - width, bits = 0;
  for (uint32_t c : counts)
    if (c != 0) bits += c * log2(n / c);
  return bits / n;
}

}  // namespace

double ByteEntropy(const uint8_t* data, size_t length) {
  if (length == 0) return 0;
  size_t counts[256] = {};
  for (size_t i = 0; i < length; i++) counts[data[i]]++;
  double n = static_cast<double>(length), bits = 0;
  for (size_t c : counts)
    if (c != 0) bits += static_cast<double>(c) * log2(n / static_cast<double>(c));
  return bits / n;
}

EntryLayout DetectEntryLayout(const uint8_t* head, size_t size, uint64_t entrySize) {
  EntryLayout layout;
  if (size >= 54 && head[0] == 'B' && head[1] == 'M') {
    uint32_t pixelStart = Load32(head + 10);
    uint32_t infoSize = Load32(head + 14);
    int32_t width = static_cast<int32_t>(Load32(head + 18));
    int32_t height = static_cast<int32_t>(Load32(head + 22));
    uint32_t planes = Load16(head + 26), bits = Load16(head + 28), compression = Load32(head + 30);
    if (infoSize >= 40 && planes == 1 && compression == 0 && (bits == 24 || bits == 32) && width > 0 &&
        height != 0 && width < 0x1000000) {
      uint64_t rows = height < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(height)) : static_cast<uint64_t>(height);
      uint64_t rowBytes = (static_cast<uint64_t>(width) * bits + 31) / 32 * 4;
      uint64_t end = pixelStart + rowBytes * rows;
      if (end > entrySize) end = entrySize;
      if (pixelStart < end && rowBytes <= MAX_TWO_BUFFER_BLOCK) {
        layout.kind = EntryLayout::Kind::Image;
        layout.dataStart = pixelStart;
        layout.dataEnd = end;
        layout.unit = static_cast<uint32_t>(rowBytes);
        layout.bitsPerPixel = bits;
      }
    }
    return layout;
  }
  if (size >= 12 && memcmp(head, "RIFF", 4) == 0 && memcmp(head + 8, "WAVE", 4) == 0) {
    uint32_t format = 0, frameBytes = 0, bits = 0;
    for (size_t pos = 12; pos + 8 <= size;) {
      uint32_t chunkSize = Load32(head + pos + 4);
      if (memcmp(head + pos, "fmt ", 4) == 0 && pos + 8 + 16 <= size) {
        format = Load16(head + pos + 8);
        frameBytes = Load16(head + pos + 20);
        bits = Load16(head + pos + 22);
      } else if (memcmp(head + pos, "data", 4) == 0) {
        bool pcm = format == 1 || format == 0xFFFE;
        if (pcm && (bits == 8 || bits == 16 || bits == 24 || bits == 32) && frameBytes >= 1 && frameBytes <= 32) {
          uint64_t end = pos + 8 + static_cast<uint64_t>(chunkSize);
          if (end > entrySize) end = entrySize;
          if (pos + 8 < end) {
            layout.kind = EntryLayout::Kind::Audio;
            layout.dataStart = pos + 8;
            layout.dataEnd = end;
            layout.unit = frameBytes;
            layout.bitsPerPixel = bits;
          }
        }
        break;
      }
      pos += 8 + static_cast<uint64_t>(chunkSize) + (chunkSize & 1);
    }
  }
  return layout;
}

FilterBlock ClassifySegment(const uint8_t* data, uint32_t length, uint64_t offset) {
  FilterBlock block;
  block.start = offset;
  block.length = length;
  if (length < 64) return block;

  // x86 code: at least one near call per 200 bytes, and a quarter of them
  // going to a target called before in the same segment.
  CallStats calls = CountCalls(data, length, offset);
  if (calls.calls * 200 >= length && calls.callHits * 4 >= calls.calls) {
    // Jumps are worth converting too when they also repeat their targets.
    bool jumps = calls.jumps * 8 >= calls.calls && calls.jumpHits * 4 >= calls.jumps * 3;
    block.type = jumps ? StandardFilter::X86CallJump : StandardFilter::X86Call;
    return block;
  }

  // Records: differencing some lane width must save a third of the bits and
  // at least one bit per byte.
  uint32_t sample = length < DELTA_SAMPLE ? length : DELTA_SAMPLE;
  double raw = ByteEntropy(data, sample);
  if (raw < 2.0) return block;  // already easy for the LZ coder
  // The narrowest width that comes within a tenth of a bit of the best: a
  // multiple of the record width also fits, but only the width itself keeps
  // the lanes in step when the records are not quite regular.
  double entropies[sizeof DELTA_WIDTHS / sizeof DELTA_WIDTHS[0]];
  double best = raw;
  for (size_t i = 0; i < sizeof DELTA_WIDTHS / sizeof DELTA_WIDTHS[0]; i++) {
    entropies[i] = DeltaEntropy(data, sample, DELTA_WIDTHS[i]);
    if (entropies[i] < best) best = entropies[i];
  }
  uint32_t bestWidth = 0;
  for (size_t i = 0; i < sizeof DELTA_WIDTHS / sizeof DELTA_WIDTHS[0]; i++)
    if (entropies[i] <= best + 0.1) {
      bestWidth = DELTA_WIDTHS[i];
      break;
    }
  if (bestWidth != 0 && best < raw * 0.67 && raw - best >= 1.0) {
    block.type = StandardFilter::Delta;
    block.r0 = bestWidth;
  }
  return block;
}

FilterBlock ClassifySoundBlock(const uint8_t* data, uint32_t length, uint64_t offset, uint32_t frameBytes) {
  FilterBlock block;
  block.start = offset;
  block.length = length;
  if (length < 64 || frameBytes == 0) return block;
  std::vector<uint8_t> out(length);
  double raw = ByteEntropy(data, length);
  ForwardAudio(data, length, frameBytes, out.data());
  double audio = ByteEntropy(out.data(), length);
  ForwardDelta(data, length, frameBytes, out.data());
  double delta = ByteEntropy(out.data(), length);
  double best = audio <= delta ? audio : delta;
  if (best < raw * 0.97) {
    block.type = audio <= delta ? StandardFilter::Audio : StandardFilter::Delta;
    block.r0 = frameBytes;
  }
  return block;
}

const char* FilterName(StandardFilter type) {
  switch (type) {
    case StandardFilter::X86Call: return "x86";
    case StandardFilter::X86CallJump: return "x86+jmp";
    case StandardFilter::Ia64Branch: return "ia64";
    case StandardFilter::Rgb: return "rgb";
    case StandardFilter::Audio: return "audio";
    case StandardFilter::Delta: return "delta";
    case StandardFilter::CaseRestore: return "text";
    default: return "";
  }
}
