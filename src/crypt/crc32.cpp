// CRC-32 with an eight-bytes-at-a-time inner step ("slicing by 8"): one table
// for each of the eight byte positions, so eight input bytes cost eight
// independent lookups instead of a chain of eight dependent ones. The tables
// are built at run time (the module has no room for 8 KB of constants) and on
// first use, so a call before BuildTable is still correct.
#include "crypt/crc32.h"

namespace {

uint32_t table[8][256];

uint32_t Load32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

void Crc32::BuildTable() {
  for (uint32_t i = 0; i < 256; i++) {
    uint32_t c = i;
    for (int k = 0; k < 8; k++) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    table[0][i] = c;
  }
  for (uint32_t i = 0; i < 256; i++)
    for (int t = 1; t < 8; t++) table[t][i] = (table[t - 1][i] >> 8) ^ table[0][table[t - 1][i] & 0xFF];
}

uint32_t Crc32::Update(uint32_t crc, const void* data, size_t length) {
  if (table[0][1] == 0) BuildTable();
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (length > 0 && (reinterpret_cast<uintptr_t>(p) & 7) != 0) {
    crc = table[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
    length--;
  }
  for (; length >= 8; p += 8, length -= 8) {
    uint32_t low = Load32(p) ^ crc;
    uint32_t high = Load32(p + 4);
    crc = table[7][low & 0xFF] ^ table[6][(low >> 8) & 0xFF] ^ table[5][(low >> 16) & 0xFF] ^
          table[4][low >> 24] ^ table[3][high & 0xFF] ^ table[2][(high >> 8) & 0xFF] ^
          table[1][(high >> 16) & 0xFF] ^ table[0][high >> 24];
  }
  while (length-- > 0) crc = table[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
  return crc;
}
