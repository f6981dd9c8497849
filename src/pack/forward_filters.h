// The packer's halves of the standard filters: each transform here is the
// exact inverse of the decoder's native filter with the same registers, so
// that filtering the transformed block restores the original bytes.
#pragma once

#include <stdint.h>

// Largest blocks the decoder filters: the in-place x86 filter needs the block
// below the global area, the others need room for the block and its output.
constexpr uint32_t MAX_X86_BLOCK = 0x3C000 - 1;
constexpr uint32_t MAX_TWO_BUFFER_BLOCK = 0x1E000 - 1;

// Call (E8) and, with `jumps`, jump (E9) displacements become absolute
// addresses. `offset` is the block's position in the entry (the decoder's R6).
// False when some displacement has no coded form that the decoder maps back
// to it (only with offsets near 2^31); the block is then left partly changed
// and must be restored from a copy or sent unfiltered.
bool ForwardX86(uint8_t* block, uint32_t length, uint32_t offset, bool jumps);

// Each of the `channels` interleaved byte lanes becomes the negated
// differences of its bytes, the lanes one after another. `out` gets `length`
// bytes.
void ForwardDelta(const uint8_t* block, uint32_t length, uint32_t channels, uint8_t* out);

// Pixels of 3 bytes in rows of `rowBytes` bytes: green is subtracted from the
// other two components of each pixel starting at `greenPos`, then each
// component is predicted from its neighbours. The decoder can only mirror
// rows whose length is a multiple of 3 and at least 6 (false otherwise).
bool ForwardRgb(const uint8_t* block, uint32_t length, uint32_t rowBytes, uint32_t greenPos, uint8_t* out);

// The adaptive linear predictor over `channels` interleaved byte lanes.
void ForwardAudio(const uint8_t* block, uint32_t length, uint32_t channels, uint8_t* out);
