#include <windows.h>

#include "support/random.h"

// RtlGenRandom, exported by advapi32 as SystemFunction036 since Windows XP.
// Looked up at run time: an import of it would keep the module from loading
// at all on the older systems it still serves, where this answers false.
bool FillRandom(uint8_t* out, size_t n) {
  using GenRandom = BOOLEAN(WINAPI*)(PVOID, ULONG);
  HMODULE advapi = GetModuleHandleA("advapi32.dll");
  auto generate = advapi == nullptr ? nullptr
                                    : reinterpret_cast<GenRandom>(reinterpret_cast<void*>(
                                          GetProcAddress(advapi, "SystemFunction036")));
  if (generate == nullptr) return false;
  while (n > 0) {
    ULONG piece = n > 0x10000 ? 0x10000 : static_cast<ULONG>(n);
    if (!generate(out, piece)) return false;
    out += piece;
    n -= piece;
  }
  return true;
}
