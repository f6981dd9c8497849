// Inputs for the PPM tests, the same on every Debian machine: a licence text
// that every system carries, and data generated from it.
#pragma once

#include <string>
#include <vector>

#include "test_files.h"

inline Bytes LicenceText() { return ReadFileBytes("/usr/share/common-licenses/GPL-3"); }

// About 1.3 MB that give every part of the model work: phrases of the
// licence recombined at random (many contexts, long deterministic runs, so
// a small model fills up over and over), then random bytes (escapes down to
// the order-0 context), then runs of one byte and short repeated patterns
// (single-symbol contexts at their highest frequencies, halving of
// frequencies).
inline Bytes MixedInput() {
  Bytes text = LicenceText();
  std::vector<std::string> words;
  std::string word;
  for (uint8_t b : text) {
    if (b == ' ' || b == '\n') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += static_cast<char>(b);
    }
  }
  Bytes out;
  uint32_t state = 12345;
  auto next = [&state](uint32_t n) {
    state = state * 1103515245u + 12345u;
    return (state >> 8) % n;
  };
  while (out.size() < 1000000) {
    size_t from = next(static_cast<uint32_t>(words.size()));
    size_t count = 1 + next(12);
    for (size_t i = from; i < from + count && i < words.size(); i++) {
      Append(out, BytesOf(words[i]));
      out.push_back(next(9) == 0 ? '\n' : ' ');
    }
  }
  Append(out, RandomBytes(200000, 7));
  for (int b = 0; b < 256; b += 37) out.insert(out.end(), 5000 + b * 20, static_cast<uint8_t>(b));
  for (int i = 0; i < 60000; i++) out.push_back(static_cast<uint8_t>("abcabd\x90\xF0"[i % 8] + (i / 4096)));
  return out;
}
