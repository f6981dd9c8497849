/*
 * Picks the UTF-16 name, converted to UTF-8, or else copies the ANSI name, then turns backslashes
 * into slashes.
 */
#include "support/native_name.h"

#include "support/text.h"

bool NativeName(const char* name, const wchar* wide, char* out, size_t size) {
  if (size == 0) return false;
  out[0] = 0;
  if (wide != nullptr && wide[0] != 0) {
    if (!WideToUtf8(wide, out, size)) return false;
  } else if (name != nullptr) {
    // Leaves room for the terminator.
    if (TextLength(name) >= size) return false;
    CopyText(out, name);
  }
  for (char* p = out; *p != 0; p++)
    if (*p == '\\') *p = '/';
  return out[0] != 0;
}

