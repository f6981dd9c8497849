// CRC-32 of IEEE 802.3, reflected polynomial 0xEDB88320.
//
// Update neither inverts the start value nor the result: every caller starts
// from 0xFFFFFFFF and inverts where it compares.
#pragma once

#include "support/types.h"

namespace Crc32 {
void BuildTable();
uint32_t Update(uint32_t crc, const void* data, size_t length);
// The usual whole-buffer CRC: start all ones, result inverted.
inline uint32_t Of(const void* data, size_t length) { return ~Update(0xFFFFFFFF, data, length); }
}  // namespace Crc32
