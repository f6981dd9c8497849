// Code pages of the Windows build: the system's ANSI and OEM code pages.
#include <windows.h>
// <windows.h> maps these names to the system's own functions.
#undef OemToAnsi
#undef AnsiToOem

#include "support/memory.h"
#include "support/text.h"

void BuildCharSet() {
  CPINFO info;
  charSet.multiByte = GetCPInfo(CP_ACP, &info) && info.MaxCharSize > 1;
  for (int b = 0; b < 256; b++)
    charSet.leadByte[b] = charSet.multiByte && IsDBCSLeadByte(static_cast<BYTE>(b)) != 0;
}

bool AnsiToWide(const char* src, wchar* dst, size_t n) {
  if (n == 0) return false;
  int done = MultiByteToWideChar(CP_ACP, 0, src, -1, reinterpret_cast<wchar_t*>(dst),
                                 static_cast<int>(n));
  if (done == 0) dst[n - 1] = 0;
  return done != 0;
}

bool WideToAnsi(const wchar* src, char* dst, size_t n) {
  if (n == 0) return false;
  int done = WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<const wchar_t*>(src), -1, dst,
                                 static_cast<int>(n), nullptr, nullptr);
  if (done == 0) dst[n - 1] = 0;
  return done != 0;
}

// CharToOemA and OemToCharA keep the length in single-byte code pages; in
// double-byte ones the output can differ, so both go through a copy and are
// cut to the caller's buffer.
void OemToAnsi(const char* src, char* dst, size_t size) {
  if (size == 0) return;
  char copy[2 * NAME_SIZE];
  CopyTextBounded(copy, src, sizeof(copy));
  OemToCharA(copy, copy);
  CopyTextBounded(dst, copy, size);
}

void AnsiToOem(const char* src, char* dst, size_t size) {
  if (size == 0) return;
  char copy[2 * NAME_SIZE];
  CopyTextBounded(copy, src, sizeof(copy));
  CharToOemA(copy, copy);
  CopyTextBounded(dst, copy, size);
}

char UpperChar(char c) {
  char text[2] = {c, 0};
  CharUpperA(text);
  return text[0];
}

int CompareNoCase(const char* a, const char* b) {
  return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE | SORT_STRINGSORT, a, -1, b, -1) - 2;
}

// Each length is cut at the text's terminator, so a short text is never read
// beyond its end.
int CompareNoCaseN(const char* a, const char* b, size_t n) {
  size_t la = 0, lb = 0;
  while (la < n && a[la] != 0) la++;
  while (lb < n && b[lb] != 0) lb++;
  return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE | SORT_STRINGSORT, a,
                        static_cast<int>(la), b, static_cast<int>(lb)) -
         2;
}

size_t FormatTextV(char* dst, size_t size, const char* format, va_list args) {
  if (size == 0) return 0;
  // wvsprintfA writes at most 1024 bytes and a terminator.
  char text[1025];
  wvsprintfA(text, format, args);
  CopyTextBounded(dst, text, size);
  return TextLength(dst);
}

int WindowsVersion() {
  static bool asked = false;
  static DWORD platform = 0, major = 0;
  if (!asked) {
    OSVERSIONINFOA info;
    FillBytes(&info, 0, sizeof(info));
    info.dwOSVersionInfoSize = sizeof(info);
    if (GetVersionExA(&info)) {
      platform = info.dwPlatformId;
      major = info.dwMajorVersion;
    }
    asked = true;
  }
  return platform == VER_PLATFORM_WIN32_NT ? static_cast<int>(major) : 0;
}
