#include <windows.h>

#include "support/system.h"

void EndProcess(int code) { ExitProcess(static_cast<UINT>(code)); }

uint32_t TickCount() { return GetTickCount(); }
