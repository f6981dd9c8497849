// Texts reach the viewer in two forms: HTML written by the archive's author
// (recognised by a closing tag) and plain text. Plain text gets the little
// markup a browser needs to keep its blank lines and runs of spaces; the
// fallback without a browser goes the other way and strips markup the way a
// browser would lay the text out.
#include "ui/html_text.h"

#include "support/memory.h"
#include "support/text.h"
#include "support/text_writer.h"

namespace {

constexpr char STYLE_BLOCK[] = "<style>body{font-family:\"Arial\";font-size:12;}</style>";
constexpr char DOCUMENT_START[] = "<html>";
constexpr char CHARSET_HEAD[] = "<head><meta http-equiv=\"content-type\" content=\"text/html; charset=";
constexpr char CHARSET_TAIL[] = "utf-8\"></head>";
constexpr char DOCUMENT_END[] = "</html>";

// A space or line break adds nothing after a space.
bool EndsInSpace(const TextWriter& out) { return out.length > 0 && out.buffer[out.length - 1] == ' '; }

bool StartsWithCrLfPair(const char* p) {
  return p[0] == '\r' && p[1] == '\n' && p[2] == '\r' && p[3] == '\n';
}

}  // namespace

bool HasClosingTag(const char* text) {
  for (const char* p = text; *p != 0; p++) {
    if (p[0] != '<' || p[1] != '/') continue;
    for (int i = 2; i <= 19 && p[i] != 0; i++)
      if (p[i] == '>') return true;
  }
  return false;
}

bool TextToHtml(char* text, size_t size) {
  char* work = static_cast<char*>(HeapAllocate(size));
  if (work == nullptr) return false;
  TextWriter out(work, size);
  out.PutText(STYLE_BLOCK);
  const char* p = text;
  while (*p != 0 && !out.cut) {
    if (StartsWithCrLfPair(p)) {
      int breaks = 0;
      for (; p[0] == '\r' && p[1] == '\n'; p += 2) breaks++;
      for (int i = 1; i < breaks; i++) out.Put("<br>", 4);
    } else if (*p == ' ' && p > text && p[-1] == ' ') {
      out.Put("&nbsp;", 6);
      p++;
    } else {
      p = out.PutCharAt(p);
    }
  }
  CopyBytes(text, work, out.length + 1);
  HeapRelease(work);
  return !out.cut;
}

char* HtmlToText(const char* text) {
  bool html = HasClosingTag(text);
  size_t size = TextLength(text) + 1;
  char* result = static_cast<char*>(HeapAllocate(size));
  if (result == nullptr) return nullptr;
  TextWriter out(result, size);
  const char* p = text;
  while (*p != 0) {
    if (*p == '<') {
      if (CompareNoCaseN(p, "</p>", 4) == 0)
        out.Put("\r\n\r\n", 4);
      else if (CompareNoCaseN(p, "<br>", 4) == 0)
        out.Put("\r\n", 2);
      if (CompareNoCaseN(p, "<style>", 7) == 0) {
        while (*p != 0 && CompareNoCaseN(p, "</style>", 8) != 0) p++;
        if (*p != 0) p += 8;
      } else {
        while (*p != 0 && *p != '>') p++;
        if (*p != 0) p++;
      }
      continue;
    }
    if (html && (*p == '\r' || *p == '\n')) {
      if (!EndsInSpace(out)) out.PutChar(' ');
      p++;
      continue;
    }
    if (html && *p == '&') {
      int end = 1;
      while (end <= 20 && p[end] != 0 && p[end] != ';') end++;
      if (end <= 20 && p[end] == ';') {
        p += end + 1;
        continue;
      }
    }
    if (*p == ' ') {
      if (!EndsInSpace(out)) out.PutChar(' ');
      p++;
      continue;
    }
    p = out.PutCharAt(p);
  }
  return result;
}

char* PlainTextOf(const char* text) {
  size_t size = HtmlDocumentSize(text);
  char* copy = static_cast<char*>(HeapAllocate(size));
  if (copy == nullptr) return nullptr;
  CopyTextBounded(copy, text, size);
  if (!HasClosingTag(copy)) TextToHtml(copy, size);
  char* plain = HtmlToText(copy);
  HeapRelease(copy);
  return plain;
}

size_t HtmlDocumentSize(const char* text) { return TextLength(text) * 6 + 256; }

size_t BuildHtmlDocument(const char* text, bool utf8Mode, char* block, size_t size) {
  bool html = HasClosingTag(text);
  TextWriter doc(block, size);
  doc.PutText(DOCUMENT_START);
  if (utf8Mode) {
    doc.PutText(CHARSET_HEAD);
    doc.PutText(CHARSET_TAIL);
  }
  const char* start = text;
  while (*start == ' ') start++;
  // A text that is a whole document keeps it: the header takes the place of
  // its own "<html>", and its own end stays the end.
  if (CompareNoCaseN(start, DOCUMENT_START, 6) == 0) {
    doc.PutText(start + 6);
  } else {
    doc.PutText(text);
    doc.PutText(DOCUMENT_END);
  }
  if (!html) TextToHtml(block, size);
  size_t length = TextLength(block);
  if (!utf8Mode) return length;

  // Found again rather than remembered: TextToHtml has moved the header.
  char* charset = nullptr;
  for (char* p = block; *p != 0 && charset == nullptr; p++)
    if (CompareNoCaseN(p, "charset=utf-8", 13) == 0) charset = p + 8;

  // Converted into buffers of their own, so that a failure leaves the ANSI
  // document whole and only the charset needs to be spoiled.
  wchar* wide = static_cast<wchar*>(HeapAllocate(size * sizeof(wchar)));
  char* utf8 = static_cast<char*>(HeapAllocate(size));
  bool converted = wide != nullptr && utf8 != nullptr && size > 3 && AnsiToWide(block, wide, size) &&
                   WideToUtf8(wide, utf8, size - 3);
  if (converted) {
    size_t utf8Length = TextLength(utf8);
    block[0] = static_cast<char>(0xEF);
    block[1] = static_cast<char>(0xBB);
    block[2] = static_cast<char>(0xBF);
    CopyBytes(block + 3, utf8, utf8Length + 1);
    length = 3 + utf8Length;
  } else if (charset != nullptr) {
    *charset = '_';
  }
  HeapRelease(wide);
  HeapRelease(utf8);
  return length;
}
