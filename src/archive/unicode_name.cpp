// The compact Unicode form of a name. Most characters of a name share their
// high byte, and many equal the OEM name's bytes, so the encoder writes two
// flag bits per output unit: a literal low byte, a low byte with the common
// high byte, a full unit, or a run copied from the OEM name (with an optional
// correction added to each byte).
#include "archive/block_headers.h"

void DecodeUnicodeName(const uint8_t* nameBytes, size_t nameCount, const uint8_t* enc,
                       size_t encCount, wchar* out, size_t maxOut) {
  if (maxOut == 0) return;
  // Reads past the encoded bytes or the name yield 0 instead of other memory.
  auto encAt = [&](size_t i) -> unsigned { return i < encCount ? enc[i] : 0; };
  auto nameAt = [&](size_t j) -> unsigned { return j < nameCount ? nameBytes[j] : 0; };
  unsigned high = encAt(0);
  size_t i = 1, j = 0;
  unsigned flagByte = 0;
  int flagBits = 0;
  while (i < encCount && j < maxOut) {
    if (flagBits == 0) {
      flagByte = enc[i++];
      flagBits = 8;
    }
    switch (flagByte >> 6) {
      case 0:
        out[j++] = static_cast<wchar>(encAt(i++));
        break;
      case 1:
        out[j++] = static_cast<wchar>(encAt(i++) + high * 256);
        break;
      case 2:
        out[j++] = static_cast<wchar>(encAt(i) + encAt(i + 1) * 256);
        i += 2;
        break;
      default: {
        unsigned length = encAt(i++);
        if ((length & 0x80) != 0) {
          unsigned correction = encAt(i++);
          for (unsigned k = (length & 0x7F) + 2; k > 0 && j < maxOut; k--, j++)
            out[j] = static_cast<wchar>(((nameAt(j) + correction) & 0xFF) + high * 256);
        } else {
          for (unsigned k = length + 2; k > 0 && j < maxOut; k--, j++)
            out[j] = static_cast<wchar>(nameAt(j));
        }
        break;
      }
    }
    flagByte = (flagByte << 2) & 0xFF;
    flagBits -= 2;
  }
  out[j < maxOut ? j : maxOut - 1] = 0;
}
