#include <windows.h>
// RtlGenRandom, exported by advapi32 as SystemFunction036.
#include <ntsecapi.h>

#include "support/random.h"

bool FillRandom(uint8_t* out, size_t n) {
  while (n > 0) {
    ULONG piece = n > 0x10000 ? 0x10000 : static_cast<ULONG>(n);
    if (!RtlGenRandom(out, piece)) return false;
    out += piece;
    n -= piece;
  }
  return true;
}
