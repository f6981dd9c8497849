// Code pages of the POSIX build: UTF-8 plays the ANSI code page, code page 437
// the OEM one. UTF-8 needs no lead-byte table: its multi-byte sequences never
// contain ASCII bytes, so a separator, dot or colon is never a trail byte.
#include <stdio.h>

#include "support/memory.h"
#include "support/text.h"

namespace {

// Unicode values of code page 437 bytes 0x80 to 0xFF.
constexpr uint16_t CP437_HIGH[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8,
    0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2,
    0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1,
    0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD,
    0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562,
    0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534,
    0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560,
    0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393,
    0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6,
    0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0,
    0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

char OemFromUnicode(uint32_t c) {
  if (c < 0x80) return static_cast<char>(c);
  for (int i = 0; i < 128; i++)
    if (CP437_HIGH[i] == c) return static_cast<char>(0x80 + i);
  return '?';
}

uint8_t FoldAscii(uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 32) : c; }

}  // namespace

void BuildCharSet() {
  for (bool& lead : charSet.leadByte) lead = false;
  charSet.multiByte = false;
}

bool AnsiToWide(const char* src, wchar* dst, size_t n) {
  return Utf8ToWide(src, TextLength(src), dst, n);
}

bool WideToAnsi(const wchar* src, char* dst, size_t n) { return WideToUtf8(src, dst, n); }

void OemToAnsi(const char* src, char* dst, size_t size) {
  if (size == 0) return;
  // Work on a copy: the output is longer than the input for bytes above 0x7F.
  char copy[4 * NAME_SIZE];
  CopyTextBounded(copy, src, sizeof(copy));
  wchar wide[4 * NAME_SIZE];
  size_t j = 0;
  for (size_t i = 0; copy[i] != 0 && j + 1 < sizeof(wide) / sizeof(wide[0]); i++) {
    uint8_t b = static_cast<uint8_t>(copy[i]);
    wide[j++] = b < 0x80 ? b : CP437_HIGH[b - 0x80];
  }
  wide[j] = 0;
  // Cut at a character boundary when the buffer is full.
  char utf8[4 * NAME_SIZE * 3];
  WideToUtf8(wide, utf8, sizeof(utf8));
  size_t len = TextLength(utf8);
  if (len > size - 1) {
    len = size - 1;
    while (len > 0 && (static_cast<uint8_t>(utf8[len]) & 0xC0) == 0x80) len--;
  }
  CopyBytes(dst, utf8, len);
  dst[len] = 0;
}

void AnsiToOem(const char* src, char* dst, size_t size) {
  if (size == 0) return;
  wchar wide[4 * NAME_SIZE];
  Utf8ToWide(src, TextLength(src), wide, sizeof(wide) / sizeof(wide[0]));
  size_t j = 0;
  for (size_t i = 0; wide[i] != 0 && j + 1 < size; i++) {
    uint32_t c = wide[i];
    if (c >= 0xD800 && c <= 0xDBFF && wide[i + 1] != 0) i++;  // a pair has no OEM form
    dst[j++] = c >= 0xD800 && c <= 0xDFFF ? '?' : OemFromUnicode(c);
  }
  dst[j] = 0;
}

char UpperChar(char c) { return static_cast<char>(FoldAscii(static_cast<uint8_t>(c))); }

int CompareNoCase(const char* a, const char* b) {
  for (;; a++, b++) {
    int x = FoldAscii(static_cast<uint8_t>(*a)), y = FoldAscii(static_cast<uint8_t>(*b));
    if (x != y || x == 0) return x - y;
  }
}

int CompareNoCaseN(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; i++) {
    int x = FoldAscii(static_cast<uint8_t>(a[i])), y = FoldAscii(static_cast<uint8_t>(b[i]));
    if (x != y || x == 0) return x - y;
  }
  return 0;
}

size_t FormatTextV(char* dst, size_t size, const char* format, va_list args) {
  if (size == 0) return 0;
  int n = vsnprintf(dst, size, format, args);
  if (n < 0) {
    dst[0] = 0;
    return 0;
  }
  return static_cast<size_t>(n) < size ? static_cast<size_t>(n) : size - 1;
}

int WindowsVersion() { return 10; }
