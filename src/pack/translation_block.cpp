/*
 * Turns a translator's readable source into the keyed message block, or passes a source that
 * already is a block through unchanged. BuildTranslationBlock splits the source into lines and
 * reads each with a Cursor, which takes words, quoted texts and single characters. AddEntry writes
 * one key=value line for each accepted line. The key is the hex CRC-32 of a tag, a prefix and the
 * resolved English text. Either way, the result is then checked for zero bytes and for size.
 */
#include "pack/translation_block.h"

#include <stdio.h>

#include "crypt/crc32.h"

namespace {

// A source that starts with these bytes is taken as a finished block; a built block starts with
// them too, followed by CRLF.
const char MARKER[] = "***messages***";
// The module reads at most this much of the block.
constexpr size_t MAX_BLOCK = 65536;

struct Cursor {
  const std::string& line;
  size_t pos = 0;
  void SkipSpaces() {
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) pos++;
  }
  bool AtEnd() {
    SkipSpaces();
    return pos >= line.size();
  }
  std::string Word() {
    SkipSpaces();
    size_t start = pos;
    while (pos < line.size() && line[pos] != ' ' && line[pos] != '\t' && line[pos] != '"') pos++;
    return line.substr(start, pos - start);
  }
  // A quoted text: `raw` keeps the escapes as written (the module resolves
  // them when it loads the block), `text` resolves them as the module does;
  // an unknown escape stays as written.
  bool Quoted(std::string& raw, std::string& text) {
    SkipSpaces();
    if (pos >= line.size() || line[pos] != '"') return false;
    pos++;
    raw.clear();
    text.clear();
    while (pos < line.size() && line[pos] != '"') {
      char c = line[pos++];
      raw += c;
      // A backslash that ends the line is kept as a plain character; the closing quote is then
      // missing, and the text fails below.
      if (c != '\\' || pos >= line.size()) {
        text += c;
        continue;
      }
      char e = line[pos++];
      raw += e;
      switch (e) {
        case 'n': text += '\n'; break;
        case 'r': text += '\r'; break;
        case 't': text += '\t'; break;
        case '"': case '\\': text += e; break;
        default: text += c; text += e; break;
      }
    }
    // No closing quote before the line ends: the text fails.
    if (pos >= line.size()) return false;
    pos++;
    return true;
  }
  bool Literal(char c) {
    SkipSpaces();
    if (pos < line.size() && line[pos] == c) {
      pos++;
      return true;
    }
    return false;
  }
};

void AddEntry(std::string& out, const std::string& keyText, const std::string& raw) {
  char key[16];
  // The key is eight lowercase hex digits; for a string line the hashed text is "s" plus the
  // English, for a dialog line "$", the name and the English.
  snprintf(key, sizeof(key), "%08x", Crc32::Of(keyText.data(), keyText.size()));
  out += key;
  // The value stays raw, with its escapes as written, while the key was hashed from resolved
  // English.
  out += "=\"" + raw + "\"\r\n";
}

}  // namespace

bool BuildTranslationBlock(const std::vector<uint8_t>& source, std::vector<uint8_t>& block,
                           std::string& error) {
  std::string text(source.begin(), source.end());
  if (text.compare(0, sizeof(MARKER) - 1, MARKER) == 0) {
    block = source;
  } else {
    std::string out = std::string(MARKER) + "\r\n";
    size_t start = 0;
    // `<=` lets a last line without a newline be read; a source ending in '\n' adds one empty
    // line, which is skipped. `number` counts every physical line, so errors match the
    // translator's editor.
    for (int number = 1; start <= text.size(); number++) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(start, end - start);
      start = end + 1;
      // Lines of CRLF files lose their '\r' here.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      Cursor c{line};
      // AtEnd has skipped leading blanks, so c.pos is the first non-blank character: blank lines
      // and '#' comments are passed over.
      if (c.AtEnd() || line[c.pos] == '#') continue;
      std::string word = c.Word(), prefix, raw, english, translation, unused;
      bool ok = true;
      if (word == "string" || word == "dialog") {
        std::string tag = word == "string" ? "s" : "$";
        if (word == "dialog") prefix = c.Word();
        ok = (word == "string" || !prefix.empty()) && c.Quoted(unused, english) && c.Literal('=') &&
             c.Quoted(translation, unused) && c.AtEnd();
        if (ok) AddEntry(out, tag + prefix + english, translation);
      } else if (word == "rtl") {
        ok = c.AtEnd();
        if (ok) AddEntry(out, "$LTRLTR", "RTL");
      } else if (word == "scale") {
        prefix = c.Word();
        std::string factors = c.Word();
        // Factors only need a '*', as in "120*110"; the numbers are not checked.
        ok = !prefix.empty() && factors.find('*') != std::string::npos && c.AtEnd();
        if (ok) AddEntry(out, "$" + prefix, factors);
      } else {
        ok = false;
      }
      if (!ok) {
        error = "line " + std::to_string(number) + ": expected string \"...\" = \"...\", dialog NAME \"...\" = \"...\", scale NAME W*H or rtl";
        return false;
      }
    }
    block.assign(out.begin(), out.end());
  }
  // The module stops reading at a zero byte and after 64 KB.
  for (uint8_t b : block)
    if (b == 0) {
      error = "the translation holds a zero byte";
      return false;
    }
  // Passed-through blocks get the zero-byte and size checks too.
  if (block.size() > MAX_BLOCK) {
    error = "the translation block is larger than 64 KB";
    return false;
  }
  return true;
}
