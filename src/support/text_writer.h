// Appending to a fixed buffer that cuts instead of overrunning.
//
// Texts that come from an archive comment can be longer than any buffer meant
// for them. The writer keeps the buffer terminated after every step, takes
// each piece whole or not at all (a double-byte character, an entity, a line
// break), and after the first piece that did not fit takes nothing more, so a
// cut text is always a clean prefix of the whole.
#pragma once

#include "support/text.h"
#include "support/types.h"

struct TextWriter {
  char* buffer;
  size_t size;    // bytes at `buffer`, the terminator included; at least 1
  size_t length;  // bytes written, without the terminator
  bool cut;       // something did not fit

  TextWriter(char* out, size_t outSize) : buffer(out), size(outSize), length(0), cut(false) {
    buffer[0] = 0;
  }

  // Appends `n` bytes as one piece.
  bool Put(const char* piece, size_t n) {
    if (cut || n > size - 1 - length) {
      cut = true;
      return false;
    }
    for (size_t i = 0; i < n; i++) buffer[length + i] = piece[i];
    length += n;
    buffer[length] = 0;
    return true;
  }
  bool PutChar(char c) { return Put(&c, 1); }
  // Appends the character at `p` (one or two bytes); returns the next one.
  const char* PutCharAt(const char* p) {
    const char* next = NextChar(p);
    Put(p, static_cast<size_t>(next - p));
    return next;
  }
  // Appends a whole text, character by character.
  bool PutText(const char* text) {
    while (*text != 0 && !cut) text = PutCharAt(text);
    return !cut;
  }
  // Drops trailing bytes equal to `c` (a byte that is never a trail byte).
  void TrimTrailing(char c) {
    while (length > 0 && buffer[length - 1] == c) length--;
    buffer[length] = 0;
  }
};
