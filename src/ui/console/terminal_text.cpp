/*
 * Checks UTF-8 strictly, turns outside text into a form a terminal only displays, and formats
 * printf-style strings whose arguments are made safe the same way. TerminalSafe relies on
 * Utf8Sequence to tell a whole character from a stray byte. FormatSafe copies the format as it
 * stands and passes each %s argument through TerminalSafe before any width or padding is applied.
 */
#include "ui/console/terminal_text.h"

#include <stdio.h>
#include <string.h>

namespace {

void AppendEscape(std::string& out, const char* form, unsigned value) {
  char text[12];
  snprintf(text, sizeof(text), form, value);
  out += text;
}

}  // namespace

int Utf8Sequence(const char* text, unsigned* codePoint) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  unsigned c = p[0];
  int length;
  unsigned value, minimum;
  // Only lead bytes that can begin a valid sequence are accepted: C0 and C1 could only start
  // overlong forms, and F5 or above would go past U+10FFFF.
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2, value = c & 0x1F, minimum = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3, value = c & 0x0F, minimum = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4, value = c & 0x07, minimum = 0x10000;
  } else {
    return 0;
  }
  for (int i = 1; i < length; i++) {
    // A NUL fails this test, so the loop never reads past the end of the string.
    if ((p[i] & 0xC0) != 0x80) return 0;
    value = value << 6 | (p[i] & 0x3F);
  }
  // Overlong forms are refused here: E0 80 80 decodes to 0, which is below 0x800.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *codePoint = value;
  return length;
}

std::string TerminalSafe(const char* text, bool keepLineBreaks, bool slashes) {
  std::string out;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  while (*p != 0) {
    unsigned c = *p;
    if (c >= 0x80) {
      unsigned codePoint;
      int length = Utf8Sequence(reinterpret_cast<const char*>(p), &codePoint);
      if (length == 0) {
        AppendEscape(out, "\\x%02x", c);
        p++;
      } else if (codePoint <= 0x9F) {
        AppendEscape(out, "\\u%04x", codePoint);
        p += length;
      } else {
        out.append(reinterpret_cast<const char*>(p), static_cast<size_t>(length));
        p += length;
      }
      continue;
    }
    p++;
    // p has already moved on, so *p is the next byte. A lone carriage return is escaped, and one
    // that comes before a line feed is dropped.
    if (keepLineBreaks && (c == '\n' || c == '\t' || (c == '\r' && *p == '\n'))) {
      if (c != '\r') out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      AppendEscape(out, "\\x%02x", c);
    } else if (c == '\\' && slashes) {
      out += '/';
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string FormatSafe(bool slashes, const char* format, va_list args) {
  std::string out;
  const char* p = format;
  while (*p != 0) {
    if (*p != '%') {
      out += *p++;
      continue;
    }
    // One conversion: copy its flags, width and length into `form`.
    char form[32];
    size_t n = 0;
    form[n++] = *p++;
    while (*p != 0 && strchr("-+ #0123456789.l", *p) != nullptr && n < sizeof(form) - 2) form[n++] = *p++;
    char conversion = *p;
    if (conversion == 0) break;
    p++;
    form[n++] = conversion;
    form[n] = 0;
    int longs = 0;
    // The count picks the argument type: "%llu" has two and takes an unsigned long long.
    for (size_t i = 0; i < n; i++) longs += form[i] == 'l';
    char text[64];
    switch (conversion) {
      case '%':
        out += '%';
        continue;
      case 's': {
        const char* arg = va_arg(args, const char*);
        std::string safe = TerminalSafe(arg != nullptr ? arg : "(null)", false, slashes);
        // The first call only measures. For "%-5s" with "ab", width is 5, and the buffer gets one
        // more byte for the NUL, which resize then removes.
        int width = snprintf(nullptr, 0, form, safe.c_str());
        std::string padded(static_cast<size_t>(width) + 1, 0);
        snprintf(&padded[0], padded.size(), form, safe.c_str());
        padded.resize(static_cast<size_t>(width));
        out += padded;
        continue;
      }
      case 'c': {
        char one[2] = {static_cast<char>(va_arg(args, int)), 0};
        out += TerminalSafe(one);
        continue;
      }
      case 'd':
      case 'i':
        if (longs >= 2)
          snprintf(text, sizeof(text), form, va_arg(args, long long));
        else if (longs == 1)
          snprintf(text, sizeof(text), form, va_arg(args, long));
        else
          snprintf(text, sizeof(text), form, va_arg(args, int));
        break;
      case 'u':
      case 'x':
      case 'X':
        if (longs >= 2)
          snprintf(text, sizeof(text), form, va_arg(args, unsigned long long));
        else if (longs == 1)
          snprintf(text, sizeof(text), form, va_arg(args, unsigned long));
        else
          snprintf(text, sizeof(text), form, va_arg(args, unsigned));
        break;
      default:
        // Not a conversion this formatter knows: shown as written.
        out += form;
        continue;
    }
    out += text;
  }
  return out;
}
