#include "pack/script_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The findings as "line: text" for compact expectations.
std::vector<std::string> Findings(const std::string& script) {
  std::vector<std::string> out;
  for (const ScriptFinding& f : CheckScript(script)) out.push_back(std::to_string(f.line) + ": " + f.text);
  return out;
}

TEST(ScriptCheck, AGoodScriptHasNoFindings) {
  const char* script =
      "Title=My App\r\n"
      "Path=MyApp\r\n"
      "Path=\"C:\\Program Files\\My App\"\r\n"
      "Path=%ProgramFiles%\\Tools\r\n"
      "Silent=1\r\n"
      "Overwrite\r\n"
      "Setup=app.exe /quiet\r\n"
      "Shortcut=D,app.exe,,,My App\r\n"
      "Shortcut=p,\"\"\"app.exe\"\" -x\",Tools\r\n"
      "Text\r\n"
      "{\r\n"
      "Plain prose, with an = sign does not matter inside a block.\r\n"
      "}\r\n"
      "License=Terms\r\n"
      "{\r\n"
      "You agree.\r\n"
      "}\r\n"
      "Some prose without an equals sign is passed over.\r\n";
  EXPECT_EQ(Findings(script), std::vector<std::string>{});
}

TEST(ScriptCheck, FindsWhatTheModuleWouldIgnoreOrGetWrong) {
  struct Case {
    const char* script;
    const char* finding;
  } cases[] = {
      {"Title=x\nTitel=My App\n", "2: unknown command 'Titel'; the line is ignored"},
      {"Path =C:\\x\n", "1: 'Path ' is no command: names are matched whole, spaces included (Path?)"},
      {"Path=\n", "1: Path without a folder installs into the program files folder itself"},
      {"Path\n", "1: Path without a folder installs into the program files folder itself"},
      {"Path=C:\\a:b\n", "1: Path has a ':' that does not follow a drive letter; Windows cannot make that folder"},
      {"Path=C:\\My|App\n", "1: Path holds '|', which a Windows folder name cannot hold"},
      {"Shortcut=D\n", "1: Shortcut without a target (field 2)"},
      {"Shortcut=X,app.exe\n", "1: Shortcut folder kind 'X' is not P, S, T or D; the link goes on the desktop"},
      {"Shortcut=D,app.exe,Sub?,,\n", "1: Shortcut folder (field 3) holds '?', which a Windows name cannot hold"},
      {"Shortcut=D,app.exe,,,My*App\n", "1: Shortcut name (field 5) holds '*', which a Windows name cannot hold"},
      {"Shortcut=D,a,b,c,d,e,f\n", "1: Shortcut has more than six fields; the rest is ignored"},
      {"Setup=\n", "1: Setup without a value does nothing"},
      {"Title=x\nLicense\n{\nterms\n", "2: the License text that starts here is never closed by a '}' line; "
                                       "every later line belongs to it"},
      {"Text\n{\nPath=C:\\x\n}\n", "3: this line of the Text text is also run as the Path command"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> found = Findings(c.script);
    ASSERT_EQ(found.size(), 1u) << c.script;
    EXPECT_EQ(found[0], c.finding) << c.script;
  }
}

TEST(ScriptCheck, LinesAreTheModulesLines) {
  // A carriage return ends a line and takes the character after it along, so
  // a script with lone carriage returns loses the first letter of each line.
  std::vector<std::string> found = Findings("Title=a\rTitle=b\r\nTitle=c\n\nBad=1\n");
  EXPECT_EQ(found, (std::vector<std::string>{"2: unknown command 'itle'; the line is ignored",
                                             "5: unknown command 'Bad'; the line is ignored"}));
}

}  // namespace
