#include <windows.h>

#include "support/system.h"

#include "support/memory.h"
#include "support/text.h"

void EndProcess(int code) { ExitProcess(static_cast<UINT>(code)); }

uint32_t TickCount() { return GetTickCount(); }

int SystemError() { return static_cast<int>(GetLastError()); }

void SetSystemError(int code) { SetLastError(static_cast<DWORD>(code)); }

bool ExpandEnvironment(const char* src, char* dst, size_t size) {
  if (size == 0) return false;
  DWORD needed = ExpandEnvironmentStringsA(src, dst, static_cast<DWORD>(size));
  if (needed != 0 && needed <= size) return true;
  // Too long for the caller's buffer: expand into a block of the size asked
  // for and keep the start, so that the result is still what the system made.
  char* whole = needed != 0 ? static_cast<char*>(HeapAllocate(needed + 1)) : nullptr;
  if (whole != nullptr && ExpandEnvironmentStringsA(src, whole, needed + 1) != 0)
    CopyTextBounded(dst, whole, size);
  else
    CopyTextBounded(dst, src, size);
  HeapRelease(whole);
  return false;
}
