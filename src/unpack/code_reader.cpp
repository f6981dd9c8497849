/*
 * Decodes one number from a single 16-bit peek, skipping just the prefix and field it used; e.g.
 * peek 0x3000 has prefix 00 and yields 12 after 6 bits.
 */
#include "unpack/code_reader.h"

uint32_t CodeReader::ReadNumber() {
  uint32_t v = PeekBits();
  switch (v & 0xC000) {
    case 0:
      SkipBits(6);
      return (v >> 10) & 0x0F;
    case 0x4000:
      if ((v & 0x3C00) == 0) {
        SkipBits(14);
        // A 01 prefix with four zero bits marks a negative byte, so field 0x05 gives 0xFFFFFF05.
        return 0xFFFFFF00 | ((v >> 2) & 0xFF);
      }
      SkipBits(10);
      return (v >> 6) & 0xFF;
    case 0x8000: {
      SkipBits(2);
      uint32_t n = PeekBits();
      SkipBits(16);
      return n;
    }
    default: {
      SkipBits(2);
      uint32_t n = PeekBits() << 16;
      SkipBits(16);
      n |= PeekBits();
      SkipBits(16);
      return n;
    }
  }
}
