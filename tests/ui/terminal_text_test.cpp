/*
 * Checks that TerminalSafe turns bytes a terminal would act on into visible escapes. These are C0
 * and C1 controls, DEL, and invalid or overlong UTF-8, while valid UTF-8 passes through. Optional
 * flags keep CR LF as a line break and turn backslashes into slashes. FormatSafe is checked for
 * applying the same treatment to string arguments of a printf-style format, while the format text
 * itself stays as written.
 */
#include "ui/console/terminal_text.h"

#include <gtest/gtest.h>

namespace {

TEST(TerminalText, EscapesWhatATerminalWouldActOn) {
  struct Case {
    const char* in;
    bool keepLineBreaks;
    bool slashes;
    const char* out;
  } cases[] = {
      {"plain name.txt", false, false, "plain name.txt"},
      {"x\x1b]0;owned\x07y", false, false, "x\\x1b]0;owned\\x07y"},  // retitles the terminal
      {"a\x1b[2Kb", false, false, "a\\x1b[2Kb"},                     // erases the line
      {"del\x7f", false, false, "del\\x7f"},
      {"c1\xc2\x9b" "31m", false, false, "c1\\u009b31m"},  // the 8-bit control sequence introducer
      {"caf\xc3\xa9 \xe6\x97\xa5", false, false, "caf\xc3\xa9 \xe6\x97\xa5"},
      {"bad\xff\xc3(", false, false, "bad\\xff\\xc3("},
      {"over\xc0\xaf", false, false, "over\\xc0\\xaf"},  // an overlong slash
      {"line\nbreak\ttab", false, false, "line\\x0abreak\\x09tab"},
      {"line\r\nbreak\ttab\rx", true, false, "line\nbreak\ttab\\x0dx"},
      {"dir\\file", false, false, "dir\\file"},
      {"dir\\file", false, true, "dir/file"},
  };
  // The input is streamed with each failure so the case can be named.
  for (const Case& c : cases) EXPECT_EQ(TerminalSafe(c.in, c.keepLineBreaks, c.slashes), c.out) << c.in;
}

// FormatSafe takes a va_list, so this variadic helper builds one and ends it before returning.
std::string Format(bool slashes, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatSafe(slashes, format, args);
  va_end(args);
  return text;
}

TEST(TerminalText, FormatsTrustedTextWithSafeArguments) {
  // The escape byte in the argument becomes \x1b and its backslash a slash, while the format's own
  // newline stays a real line break.
  EXPECT_EQ(Format(true, "Cannot create %s\n", "out\\a\x1b.txt"), "Cannot create out/a\\x1b.txt\n");
  // Width, left padding, signed, hex, 64-bit, character and %% conversions come out as printf
  // gives them; 1ull << 40 is 1099511627776.
  EXPECT_EQ(Format(false, "[%-6s|%5s] %d %u %x %llu %c%%", "ab", "c", -3, 7u, 255u, 1ull << 40, 'z'),
            "[ab    |    c] -3 7 ff 1099511627776 z%");
}

}  // namespace
