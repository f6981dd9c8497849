// The text side of translations: decoding the block, the key of a text, the
// lookup, and the scale entry of a dialog. No system call here, so that tests
// can run it; message_table.cpp does the file and window work.
#pragma once

#include "crypt/crc32.h"
#include "support/text.h"

enum TranslateKind : char { KindString = 's', KindDialog = '$' };

constexpr char MESSAGE_SEPARATOR = '\x0c';

// Resolves the escapes of a raw block in place and turns its line ends into
// form feeds, which separate the entries. Stops at a NUL; returns the decoded
// length and terminates.
inline size_t DecodeMessageBlock(char* block, size_t length) {
  size_t out = 0;
  for (size_t i = 0; i < length && block[i] != 0; i++) {
    char c = block[i];
    if (c == '\\' && i + 1 < length) {
      char next = block[i + 1];
      char escaped = next == 'n'    ? '\n'
                     : next == 'r'  ? '\r'
                     : next == 't'  ? '\t'
                     : next == '"'  ? '"'
                     : next == '\\' ? '\\'
                                    : 0;
      if (escaped != 0) {
        block[out++] = escaped;
        i++;
        continue;
      }
    }
    block[out++] = c == '\r' || c == '\n' ? MESSAGE_SEPARATOR : c;
  }
  block[out] = 0;
  return out;
}

// The CRC-32 of the kind's tag, the prefix and the text (the table must be
// built).
inline uint32_t TranslationKey(const char* text, const char* prefix, TranslateKind kind) {
  char tag = static_cast<char>(kind);
  uint32_t crc = Crc32::Update(0xFFFFFFFF, &tag, 1);
  crc = Crc32::Update(crc, prefix, TextLength(prefix));
  crc = Crc32::Update(crc, text, TextLength(text));
  return ~crc;
}

// Looks `text` up in the decoded block `data` and writes the translation to
// `out` (`outSize` bytes; it may be `text` itself). False, with `out`
// untouched, when the block has no entry for it.
inline bool FindTranslation(const char* data, const char* text, const char* prefix, TranslateKind kind, char* out,
                            size_t outSize) {
  if (data == nullptr || outSize == 0) return false;
  char key[9];
  FormatText(key, sizeof(key), "%08x", TranslationKey(text, prefix, kind));
  const char* found = nullptr;
  for (const char* p = data; *p != 0 && found == nullptr;) {
    int i = 0;
    while (i < 8 && p[i] == key[i]) i++;
    if (i == 8 && p[8] == '=' && p[9] == '"') {
      found = p + 10;
      break;
    }
    while (*p != 0 && *p != MESSAGE_SEPARATOR) p++;
    while (*p == MESSAGE_SEPARATOR) p++;
  }
  if (found == nullptr) return false;
  // Up to and including the form feed that ends the entry (at most 255
  // characters when none does), then cut at the last quote, which drops the
  // closing quote and what follows it.
  size_t n = 0;
  bool separator = false;
  while (n + 1 < outSize && found[n] != 0) {
    out[n] = found[n];
    n++;
    if (found[n - 1] == MESSAGE_SEPARATOR) {
      separator = true;
      break;
    }
  }
  if (!separator && n > 255) n = 255;
  out[n] = 0;
  char* quote = FindLastChar(out, '"');
  if (quote != nullptr) *quote = 0;
  return true;
}

// The width and height percentages of a scale entry "W*H"; 100 and 100 when
// the text holds no asterisk.
inline void ParseDialogScale(const char* text, int* xs, int* ys) {
  *xs = *ys = 100;
  const char* star = FindChar(text, '*');
  if (star == nullptr) return;
  // Each number ends at its first non-digit.
  *xs = static_cast<int>(DecimalValue(text));
  *ys = static_cast<int>(DecimalValue(star + 1));
}
