// Process-level services.
#pragma once

#include "support/types.h"

// Ends the process with the exit code (ExitProcess on Windows).
[[noreturn]] void EndProcess(int code);
// Milliseconds since some fixed start, wrapping at 2^32.
uint32_t TickCount();

// Replaces every %NAME% of `src` by the value of the environment variable
// NAME; a name that is not set stays as written, percent signs included. The
// result is cut to fit `size` bytes and always terminated; false when it was
// cut.
bool ExpandEnvironment(const char* src, char* dst, size_t size);
