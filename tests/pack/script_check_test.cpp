#include "pack/script_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The findings as "line: text" for compact expectations.
std::vector<std::string> Findings(const std::string& script, const std::vector<std::string>& files = {}) {
  std::vector<std::string> out;
  // Keeps the order CheckScript gives, so tests with several findings depend on it.
  for (const ScriptFinding& f : CheckScript(script, files)) out.push_back(std::to_string(f.line) + ": " + f.text);
  return out;
}

// The same without the findings about the script as a whole (line 0).
std::vector<std::string> LineFindings(const std::string& script, const std::vector<std::string>& files = {}) {
  std::vector<std::string> out;
  // Drops the line-0 findings, such as NO_OVERWRITE, which every script below lacking Overwrite
  // would otherwise add to each case.
  for (const std::string& f : Findings(script, files))
    if (f.compare(0, 3, "0: ") != 0) out.push_back(f);
  return out;
}

// The whole-script finding expected whenever no Overwrite line is present anywhere, blocks
// included.
const char NO_OVERWRITE[] =
    "0: no Overwrite command: a silent installation over an existing copy stops at the replace prompt "
    "(Overwrite=1 replaces, Overwrite=2 keeps, Overwrite=0 asks)";

TEST(ScriptCheck, AGoodScriptHasNoFindings) {
  // Covers a quoted path, an environment variable, a bare Overwrite, a shortcut field with doubled
  // quotes, blocks whose lines contain '=' without being commands, and prose lines without '=';
  // none of these may produce a finding.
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
  // Overwrite is present, so not even the line-0 finding appears.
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
  // Each case yields exactly one line finding; the ASSERT stops before indexing an empty result.
  for (const Case& c : cases) {
    std::vector<std::string> found = LineFindings(c.script);
    ASSERT_EQ(found.size(), 1u) << c.script;
    EXPECT_EQ(found[0], c.finding) << c.script;
  }
}

TEST(ScriptCheck, ProgramsAndLinksThatCannotWork) {
  // Mixed case and forward slashes in the list: the cases below show a script's "tools\\setup" and
  // "my tools\\setup.exe" matching these entries.
  const std::vector<std::string> files = {"Tools/Setup.exe", "my tools/setup.exe", "setup.exe", "docs/readme.txt"};
  // The finding quotes the whole value after '=', arguments included, between these two parts.
  const std::string missingSetup = "1: Setup names a program by a relative path that the installer does not hold (";
  const std::string failsSetup = "); unless the user's machine has it, the installation ends with exit code 2";
  struct Case {
    std::string script;
    std::string finding;  // empty: none
  } cases[] = {
      // Found as the module finds them: without case, ".exe" added, the
      // longest start before a space, what quotes hold, a leading ".\".
      {"Setup=tools\\setup /q", ""},
      {"Setup=my tools\\setup.exe /q", ""},
      {"Setup=\"my tools\\setup.exe\" /q", ""},
      {"Setup=.\\setup.exe", ""},
      {"Setup=docs\\readme.txt", ""},
      {"Presetup=tools\\setup.exe/q", ""},
      {"Setup=tools\\install.exe /q", missingSetup + "tools\\install.exe /q" + failsSetup},
      {"Setup=\"other tools\\setup.exe\" /q", missingSetup + "\"other tools\\setup.exe\" /q" + failsSetup},
      {"Setup=\"bin/setup.exe\"", missingSetup + "\"bin/setup.exe\"" + failsSetup},
      {"Presetup=tools\\prep /q", "1: Presetup names a program by a relative path that the installer does not hold "
                                   "(tools\\prep /q); unless the user's machine has it, the module skips it"},
      // Not for the installer to hold: found by the system's search, or a
      // path on the user's machine.
      {"Setup=notepad docs\\missing.txt", ""},
      {"Setup=C:\\Windows\\regedit.exe /s x.reg", ""},
      {"Setup=\\\\server\\share\\setup.exe", ""},
      {"Setup=%windir%\\system32\\msiexec.exe /i x.msi", ""},
      {"Shortcut=D,setup.exe,..\\Startup", "1: Shortcut folder (field 3) climbs out of its special folder with "
                                             "'..'; the module makes no link for it"},
      {"Shortcut=P,setup.exe,Tools\\..\\..\\x", "1: Shortcut folder (field 3) climbs out of its special folder "
                                                "with '..'; the module makes no link for it"},
      {"Shortcut=P,setup.exe,Tools\\..\\Other", ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> found = Findings(c.script + "\nOverwrite=1\n", files);
    EXPECT_EQ(found, c.finding.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.finding})
        << c.script;
  }
}

TEST(ScriptCheck, WithoutOverwriteASilentReinstallationStopsAtThePrompt) {
  // Silent=1 without Overwrite gives only the whole-script finding.
  EXPECT_EQ(Findings("Title=x\nSilent=1\n"), std::vector<std::string>{NO_OVERWRITE});
  // Even a script with no commands at all is missing Overwrite.
  EXPECT_EQ(Findings("An installer with a comment.\n"), std::vector<std::string>{NO_OVERWRITE});
  // Any Overwrite is the author's choice, one in a block too (the module runs
  // block lines as commands).
  EXPECT_EQ(Findings("Overwrite=0\n"), std::vector<std::string>{});
  // The block's Overwrite line satisfies the Overwrite check, yet is still reported as a text line
  // run as a command.
  EXPECT_EQ(Findings("Text\n{\nOverwrite=2\n}\n"),
            std::vector<std::string>{"3: this line of the Text text is also run as the Overwrite command"});
}

TEST(ScriptCheck, LinesAreTheModulesLines) {
  // A carriage return ends a line and takes the character after it along, so
  // a script with lone carriage returns loses the first letter of each line.
  std::vector<std::string> found = LineFindings("Title=a\rTitle=b\r\nTitle=c\n\nBad=1\n");
  EXPECT_EQ(found, (std::vector<std::string>{"2: unknown command 'itle'; the line is ignored",
                                             "5: unknown command 'Bad'; the line is ignored"}));
}

}  // namespace
