// Text functions of the core, portable part.
#include "support/text.h"

// Zero-initialised, so until BuildCharSet fills it multiByte is false and NextChar steps one byte
// at a time.
CharSet charSet;

size_t TextLength(const char* s) {
  size_t n = 0;
  while (s[n] != 0) n++;
  return n;
}

// Compares single bytes, so in a double-byte code page it may stop on a trail byte; FindCharMB
// walks by NextChar instead.
char* FindChar(const char* s, char c) {
  for (; *s != 0; s++)
    if (*s == c) return const_cast<char*>(s);
  return nullptr;
}

char* FindLastChar(const char* s, char c) {
  const char* found = nullptr;
  for (; *s != 0; s++)
    if (*s == c) found = s;
  return const_cast<char*>(found);
}

char* FindAnyChar(const char* s, const char* set) {
  for (; *s != 0; s++)
    if (FindChar(set, *s) != nullptr) return const_cast<char*>(s);
  return nullptr;
}

void CopyText(char* dst, const char* src) {
  while ((*dst++ = *src++) != 0) {
  }
}

void CopyTextLimited(char* dst, const char* src, size_t n) {
  for (size_t i = 0; i < n; i++) {
    dst[i] = src[i];
    if (src[i] == 0) break;
  }
}

void CopyTextBounded(char* dst, const char* src, size_t size) {
  if (size == 0) return;
  size_t i = 0;
  while (src[i] != 0) {
    // step is 1 or 2, and a character is copied only when all its bytes fit before the terminator:
    // with size 4 and src "ab" followed by a double-byte character, i reaches 2, 2 + 2 > 3 breaks,
    // and dst is "ab".
    size_t step = NextChar(src + i) - (src + i);
    if (i + step > size - 1) break;
    for (size_t k = 0; k < step; k++) dst[i + k] = src[i + k];
    i += step;
  }
  dst[i] = 0;
}

void AppendText(char* dst, const char* src) { CopyText(dst + TextLength(dst), src); }

void AppendTextBounded(char* dst, const char* src, size_t size) {
  size_t used = TextLength(dst);
  // Nothing is added when dst already holds size - 1 bytes; otherwise CopyTextBounded gets the
  // size - used bytes left after the text.
  if (used + 1 >= size) return;
  CopyTextBounded(dst + used, src, size - used);
}

// Answers only equal (0) or not (-1), never an order.
int TextsEqual(const char* a, const char* b) {
  for (;; a++, b++) {
    if (*a != *b) return -1;
    if (*a == 0) return 0;
  }
}

// Matches when the first n bytes agree or both texts end together before n; n of 0 gives 0.
int TextsEqualN(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; i++) {
    if (a[i] != b[i]) return -1;
    if (a[i] == 0) return 0;
  }
  return 0;
}

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

uint32_t DecimalValue(const char* s) {
  uint32_t value = 0;
  // Stops at the first non-digit: "42x" gives 42, no leading digit gives 0, and too many digits
  // wrap modulo 2^32.
  for (; IsDecimalDigit(*s); s++) value = value * 10 + static_cast<uint32_t>(*s - '0');
  return value;
}

char* NextChar(const char* p) {
  // At the terminator p itself comes back, so loops stop; a lead byte just before the terminator
  // counts as one byte, so the terminator is never skipped.
  if (*p == 0) return const_cast<char*>(p);
  if (charSet.multiByte && charSet.leadByte[static_cast<uint8_t>(*p)] && p[1] != 0)
    return const_cast<char*>(p + 2);
  return const_cast<char*>(p + 1);
}

char* FindCharMB(const char* s, char c) {
  for (; *s != 0; s = NextChar(s))
    if (*s == c) return const_cast<char*>(s);
  return nullptr;
}

char* FindLastCharMB(const char* s, char c) {
  const char* found = nullptr;
  for (; *s != 0; s = NextChar(s))
    if (*s == c) found = s;
  return const_cast<char*>(found);
}

size_t FormatText(char* dst, size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  size_t n = FormatTextV(dst, size, format, args);
  va_end(args);
  return n;
}

size_t WideLength(const wchar* s) {
  size_t n = 0;
  while (s[n] != 0) n++;
  return n;
}

void CopyWide(wchar* dst, const wchar* src) {
  while ((*dst++ = *src++) != 0) {
  }
}

void CopyWideLimited(wchar* dst, const wchar* src, size_t n) {
  for (size_t i = 0; i < n; i++) {
    dst[i] = src[i];
    if (src[i] == 0) break;
  }
}

void CopyWideBounded(wchar* dst, const wchar* src, size_t size) {
  if (size == 0) return;
  size_t i = 0;
  // Counts plain units, unlike CopyTextBounded: at most size - 1 are copied, then the terminator.
  for (; src[i] != 0 && i + 1 < size; i++) dst[i] = src[i];
  dst[i] = 0;
}

void AppendWide(wchar* dst, const wchar* src) { CopyWide(dst + WideLength(dst), src); }

wchar* FindWideChar(const wchar* s, wchar c) {
  for (; *s != 0; s++)
    if (*s == c) return const_cast<wchar*>(s);
  return nullptr;
}

wchar* FindLastWideChar(const wchar* s, wchar c) {
  const wchar* found = nullptr;
  for (; *s != 0; s++)
    if (*s == c) found = s;
  return const_cast<wchar*>(found);
}

wchar* FindAnyWideChar(const wchar* s, const wchar* set) {
  for (; *s != 0; s++)
    if (FindWideChar(set, *s) != nullptr) return const_cast<wchar*>(s);
  return nullptr;
}

uint32_t WideDecimalValue(const wchar* s) {
  uint32_t value = 0;
  for (; *s >= '0' && *s <= '9'; s++) value = value * 10 + static_cast<uint32_t>(*s - '0');
  return value;
}

const wchar* WideOrEmpty(const wchar* s) {
  static const wchar empty[1] = {0};
  return s != nullptr ? s : empty;
}

bool Utf8ToWide(const char* src, size_t srcLength, wchar* dst, size_t n) {
  if (n == 0) return false;
  const uint8_t* s = reinterpret_cast<const uint8_t*>(src);
  size_t i = 0, j = 0;
  while (i < srcLength) {
    uint32_t c = s[i];
    int extra;
    // 0xxxxxxx stands alone; 110xxxxx, 1110xxxx and 11110xxx start 2, 3 and 4 byte sequences and
    // keep their low 5, 4 and 3 bits; a continuation byte or 0xF8 and above ends decoding.
    if (c < 0x80) {
      extra = 0;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1;
      c &= 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      c &= 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      c &= 0x07;
    } else {
      break;
    }
    bool bad = false;
    for (int k = 1; k <= extra; k++) {
      // A sequence cut off by srcLength counts as bad, like a wrong continuation byte.
      if (i + k >= srcLength || (s[i + k] & 0xC0) != 0x80) {
        bad = true;
        break;
      }
      c = (c << 6) | (s[i + k] & 0x3F);
    }
    if (bad || c > 0x10FFFF) break;
    // U+1F600 becomes 0xF600 after subtracting 0x10000, so the pair is 0xD800 + 0x3D = 0xD83D and
    // 0xDC00 + 0x200 = 0xDE00.
    if (c > 0xFFFF) {
      // Room is kept for the units and the terminator written at the end.
      if (j + 2 >= n) break;
      dst[j++] = static_cast<wchar>(0xD800 + ((c - 0x10000) >> 10));
      dst[j++] = static_cast<wchar>(0xDC00 + (c & 0x3FF));
    } else {
      if (j + 1 >= n) break;
      dst[j++] = static_cast<wchar>(c);
    }
    i += static_cast<size_t>(extra) + 1;
  }
  dst[j] = 0;
  // Any stop above leaves i short of srcLength, so false means the input was only partly decoded.
  return i == srcLength;
}

bool WideToUtf8(const wchar* src, char* dst, size_t n) {
  if (n == 0) return false;
  size_t j = 0;
  for (size_t i = 0; src[i] != 0; i++) {
    uint32_t c = src[i];
    // A high surrogate pairs only with a following low one; src[i + 1] is within the text because
    // src[i] is not the terminator. D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
    if (c >= 0xD800 && c <= 0xDBFF && src[i + 1] >= 0xDC00 && src[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (src[i + 1] - 0xDC00u);
      i++;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      // A lone surrogate becomes U+FFFD, written as three bytes.
      c = 0xFFFD;
    }
    uint8_t bytes[4];
    size_t count;
    if (c < 0x80) {
      bytes[0] = static_cast<uint8_t>(c);
      count = 1;
    } else if (c < 0x800) {
      bytes[0] = static_cast<uint8_t>(0xC0 | (c >> 6));
      bytes[1] = static_cast<uint8_t>(0x80 | (c & 0x3F));
      count = 2;
    } else if (c < 0x10000) {
      bytes[0] = static_cast<uint8_t>(0xE0 | (c >> 12));
      bytes[1] = static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F));
      bytes[2] = static_cast<uint8_t>(0x80 | (c & 0x3F));
      count = 3;
    } else {
      bytes[0] = static_cast<uint8_t>(0xF0 | (c >> 18));
      bytes[1] = static_cast<uint8_t>(0x80 | ((c >> 12) & 0x3F));
      bytes[2] = static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F));
      bytes[3] = static_cast<uint8_t>(0x80 | (c & 0x3F));
      count = 4;
    }
    // Each sequence goes in whole or not at all, with one byte kept for the terminator, so a cut
    // result ends on a character boundary.
    if (j + count >= n) {
      dst[j] = 0;
      return false;
    }
    for (size_t k = 0; k < count; k++) dst[j++] = static_cast<char>(bytes[k]);
  }
  dst[j] = 0;
  return true;
}

const char* OemToAnsiStatic(const char* oem) {
  ZERO_FILLED static char buffer[NAME_SIZE];
  OemToAnsi(oem, buffer, sizeof(buffer));
  return buffer;
}

char UpperOemChar(char c) {
  char text[8] = {c, 0};
  OemToAnsi(text, text, sizeof(text));
  // One OEM character may become several ANSI bytes; only a single-byte
  // result can be upper-cased and converted back as one character.
  if (text[0] == 0 || text[1] != 0) return c;
  text[0] = UpperChar(text[0]);
  AnsiToOem(text, text, sizeof(text));
  // The round trip must also give exactly one OEM byte; otherwise the original c is kept.
  return text[0] != 0 && text[1] == 0 ? text[0] : c;
}

bool IsPlainAscii(const char* s) {
  for (; *s != 0; s++) {
    uint8_t b = static_cast<uint8_t>(*s);
    // Bytes below 0x20 and above 0x7F fail; 0x7F itself and an empty text pass.
    if (b < 0x20 || b > 0x7F) return false;
  }
  return true;
}

bool IsPlainAsciiWide(const wchar* s) {
  for (; *s != 0; s++)
    if (*s < 0x20 || *s > 0x7F) return false;
  return true;
}
