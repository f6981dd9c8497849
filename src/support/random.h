// Random bytes from the operating system's source, for salts and for names
// that must not be guessed.
#pragma once

#include "support/types.h"

// Fills n bytes; false when the system could not supply them.
bool FillRandom(uint8_t* out, size_t n);
