// Deciding which bytes a filter helps, and with which registers.
//
// Two kinds of evidence are used. Headers: an uncompressed 24-bit BMP picture
// gets the image predictor row block by row block, a PCM WAV sound the audio
// predictor (or delta, whichever leaves less to code) frame block by frame
// block. Statistics, for everything else: a segment whose E8 (and E9) bytes
// are mostly followed by near displacements that point at the same targets
// again and again is x86 code; a segment whose byte lanes become much more
// predictable after differencing is a table of fixed-width records. The
// estimates are order-0 entropies of small samples, which is cheap and errs
// on the side of leaving data alone.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "unpack/standard_filters.h"

struct FilterBlock {
  uint64_t start = 0;   // offset in the entry's data
  uint32_t length = 0;
  StandardFilter type = StandardFilter::None;
  uint32_t r0 = 0;      // channels (delta, audio) or row length in bytes (image)
  uint32_t r1 = 0;      // image: where the green step starts
};

// What the first bytes of an entry say about the rest.
struct EntryLayout {
  enum class Kind : uint8_t { Generic, Image, Audio };
  Kind kind = Kind::Generic;
  uint64_t dataStart = 0;  // pixels or samples, in the entry
  uint64_t dataEnd = 0;
  uint32_t unit = 0;       // image: bytes per row; audio: bytes per frame
  uint32_t bitsPerPixel = 0;
};

// Reads a BMP or WAV header from the first `size` bytes of an entry whose
// full size is `entrySize`.
EntryLayout DetectEntryLayout(const uint8_t* head, size_t size, uint64_t entrySize);

// The filter for a segment of generic data, with its registers; None when no
// filter is likely to help. `offset` is the segment's position in the entry.
FilterBlock ClassifySegment(const uint8_t* data, uint32_t length, uint64_t offset);

// The better of the audio predictor and delta for a block of sound frames of
// `frameBytes` bytes, or None when neither helps.
FilterBlock ClassifySoundBlock(const uint8_t* data, uint32_t length, uint64_t offset, uint32_t frameBytes);

// Order-0 entropy in bits per byte.
double ByteEntropy(const uint8_t* data, size_t length);

// Short name of a filter for listings ("x86", "x86+jmp", "ia64", "rgb", "audio",
// "delta", "text"); "" for None.
const char* FilterName(StandardFilter type);
