// POSIX back ends only: the name a system call takes for an ANSI/UTF-16 name
// pair. The UTF-16 name wins when it is not empty (the POSIX build answers as
// the NT family); it is converted to UTF-8; backslashes become slashes.
#pragma once

#include "support/types.h"

// False when the name is empty or does not fit `size` bytes.
bool NativeName(const char* name, const wchar* wide, char* out, size_t size);

