// Process-level services.
#pragma once

#include "support/types.h"

// Ends the process with the exit code (ExitProcess on Windows).
[[noreturn]] void EndProcess(int code);
// Milliseconds since some fixed start, wrapping at 2^32.
uint32_t TickCount();
