// Arbitrary bytes as a name or comment printed by quv: what reaches the
// terminal is UTF-8 without a single control character (only line feeds and
// tabs where line breaks are kept).
#include <string>

#include "ui/console/terminal_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  bool keepLineBreaks = (data[0] & 1) != 0, slashes = (data[0] & 2) != 0;
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string shown = TerminalSafe(text.c_str(), keepLineBreaks, slashes);
  for (size_t i = 0; i < shown.size();) {
    unsigned code = static_cast<uint8_t>(shown[i]);
    int n = code < 0x80 ? 1 : Utf8Sequence(shown.c_str() + i, &code);
    if (n == 0) __builtin_trap();  // not UTF-8
    bool lineBreak = keepLineBreaks && (code == '\n' || code == '\t');
    if ((code < 0x20 && !lineBreak) || (code >= 0x7F && code < 0xA0)) __builtin_trap();
    i += static_cast<size_t>(n);
  }
  return 0;
}
