// Process-level services.
#pragma once

#include "support/types.h"

// Ends the process with the exit code (ExitProcess on Windows).
[[noreturn]] void EndProcess(int code);
// Milliseconds since some fixed start, wrapping at 2^32.
uint32_t TickCount();

// The system's reason for the last failed call (errno, GetLastError), kept
// across other calls so that a message names the call that failed.
int SystemError();
void SetSystemError(int code);

// Replaces every %NAME% of `src` by the value of the environment variable
// NAME; a name that is not set stays as written, percent signs included. The
// result is cut to fit `size` bytes and always terminated; false when it was
// cut.
bool ExpandEnvironment(const char* src, char* dst, size_t size);
