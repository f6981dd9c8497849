#include "run/command_tail.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Parsed {
  std::string tail;
  int silentMode;
  bool fromCommandLine;
};

Parsed Parse(const std::string& line) {
  char tail[NAME_SIZE];
  Parsed parsed{"", 0, false};
  ParseCommandText(line.c_str(), tail, &parsed.silentMode, &parsed.fromCommandLine);
  parsed.tail = tail;
  return parsed;
}

TEST(CommandTail, TailAndSilentSwitch) {
  struct Case {
    const char* line;
    const char* tail;
    int silent;
  } cases[] = {
      {"\"C:\\dl\\setup.exe\" -s", " -s", 1},
      {"\"C:\\dl\\setup.exe\" /S", " /S", 1},
      {"setup.exe /S", " /S", 1},
      {"setup.exe /sx", " /sx", 0},          // s followed by another letter
      {"setup.exe a-s", " a-s", 0},          // a minus sign after a letter
      {"setup.exe \"/s\"", " \"/s\"", 0},    // inside double quotes
      {"setup.exe \"x\" /s", " \"x\" /s", 1},  // after a closed quote
      {"setup.exe -s tail", " -s tail", 1},
      {"setup.exe", "", 0},
      {"setup.exe    ", "", 0},             // only spaces: emptied
      {"\"C:\\dl\\setup.exe", "", 0},        // no closing quote: nothing
      {"\"C:\\dl\\setup.exe\"", "", 0},
      // An unquoted path with a slash or space puts its rest into the tail.
      {"C:/dl/setup.exe", "/dl/setup.exe", 0},
      {"C:\\my files\\setup.exe -s", " files\\setup.exe -s", 1},
      // The switch may open the tail directly after a quoted path.
      {"\"setup.exe\"/s", "/s", 1},
  };
  for (const Case& c : cases) {
    Parsed p = Parse(c.line);
    EXPECT_EQ(p.tail, c.tail) << c.line;
    EXPECT_EQ(p.silentMode, c.silent) << c.line;
    EXPECT_EQ(p.fromCommandLine, c.silent == 1) << c.line;
  }
}

TEST(CommandTail, LongTailIsCutToTheBuffer) {
  std::string line = "setup.exe " + std::string(3000, 'x') + " -s";
  Parsed p = Parse(line);
  EXPECT_EQ(p.tail.size(), static_cast<size_t>(NAME_SIZE - 1));
  EXPECT_EQ(p.silentMode, 0);  // the switch was beyond the buffer
}

}  // namespace
