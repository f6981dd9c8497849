#include "support/native_name.h"

#include "support/path.h"
#include "support/text.h"

bool NativeName(const char* name, const wchar* wide, char* out, size_t size) {
  if (size == 0) return false;
  out[0] = 0;
  if (wide != nullptr && wide[0] != 0) {
    if (!WideToUtf8(wide, out, size)) return false;
  } else if (name != nullptr) {
    if (TextLength(name) >= size) return false;
    CopyText(out, name);
  }
  for (char* p = out; *p != 0; p++)
    if (*p == '\\') *p = '/';
  return out[0] != 0;
}

bool NameFitsWindows(const char* native) {
  for (const char* p = native; *p != 0; p++)
    if (static_cast<uint8_t>(*p) < 0x20 || FindChar("?*<>|\"", *p) != nullptr) return false;
  return !NamesStreamOrDevice(native);
}
