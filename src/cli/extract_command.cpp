// quv x and quv t: the module's extraction, with console prompts.
#include <stdio.h>
#include <string.h>

#include <string>

#include "archive/error_reporter.h"
#include "cli/commands.h"
#include "extract/extractor.h"
#include "support/file_system.h"
#include "support/path.h"
#include "support/text.h"
#include "ui/console/console.h"
#include "ui/report.h"
#include "ui/strings.h"

namespace {

const char* const EXTRACT_HELP =
    "Usage: quv x [switches] ARCHIVE [-o DIR]\n"
    "\n"
    "Extracts every entry of ARCHIVE with its stored path, below DIR (default: the\n"
    "current folder), exactly as the installer module would. Names are made safe:\n"
    "drive letters, server names, leading separators and '..' parts are removed,\n"
    "so nothing is written outside DIR.\n"
    "\n"
    "Switches:\n"
    "  -o DIR, -oDIR     destination folder (made when missing)\n"
    "  -y                replace existing files without asking\n"
    "  -n                keep existing files without asking\n"
    "  -p[PASSWORD]      password for encrypted entries (asked when empty)\n"
    "  -q, --quiet       no per-file lines\n"
    "\n"
    "Without -y or -n an existing file is asked about on the terminal (yes, no,\n"
    "all, never, rename, cancel); when stdin is not a terminal it is kept.\n"
    "Ctrl-C stops the run with exit code 255 and removes the unfinished file.\n";

const char* const TEST_HELP =
    "Usage: quv t [switches] ARCHIVE\n"
    "\n"
    "Tests ARCHIVE: decodes every entry and checks every CRC; writes nothing.\n"
    "\n"
    "Switches:\n"
    "  -p[PASSWORD]      password for encrypted entries\n"
    "  -q, --quiet       no per-file lines\n";

}  // namespace

int ExtractCommandMain(int argc, char** argv, bool testOnly) {
  const char* name = testOnly ? "t" : "x";
  const char* archive = nullptr;
  std::string destination;
  for (int i = 0; i < argc; i++) {
    const char* a = argv[i];
    if (strcmp(a, "--help") == 0 || strcmp(a, "-h") == 0) {
      fputs(testOnly ? TEST_HELP : EXTRACT_HELP, stdout);
      return 0;
    } else if (!testOnly && strncmp(a, "-o", 2) == 0) {
      const char* dir = a[2] != 0 ? a + 2 : (i + 1 < argc ? argv[++i] : nullptr);
      if (dir == nullptr) return UsageError(name, "-o needs a folder");
      destination = dir;
    } else if (!testOnly && strcmp(a, "-y") == 0) {
      console.replaceAll = true;
    } else if (!testOnly && strcmp(a, "-n") == 0) {
      console.keepExisting = true;
    } else if (strncmp(a, "-p", 2) == 0) {
      CopyTextBounded(console.password, a + 2, PASSWORD_SIZE);
      console.passwordGiven = a[2] != 0;
    } else if (strcmp(a, "-q") == 0 || strcmp(a, "--quiet") == 0) {
      console.quiet = true;
    } else if (a[0] == '-' && a[1] != 0) {
      return UsageError(name, "unknown switch", a);
    } else if (archive == nullptr) {
      archive = a;
    } else {
      return UsageError(name, "more than one archive given", a);
    }
  }
  if (archive == nullptr) return UsageError(name, "no archive given");
  if (console.replaceAll && console.keepExisting) return UsageError(name, "-y and -n exclude each other");
  console.testing = testOnly;

  ExtractCommand command;
  command.command[0] = 'X';
  command.fileMasks.Add("*");
  command.archiveNames.Add(archive);
  command.setModificationTime = 4;
  command.testOnly = testOnly;
  command.reportNotArchive = true;
  if (!destination.empty()) {
    CopyTextBounded(command.extractionPath, destination.c_str(), NAME_SIZE - 1);
    // Folder paths are made at backslashes; POSIX users write slashes.
    SlashesToBackslashes(command.extractionPath, nullptr, 0);
    EnsureTrailingBackslash(command.extractionPath, NAME_SIZE);
    AnsiToWide(command.extractionPath, command.wideExtractionPath, NAME_SIZE);
    MakePath(command.extractionPath, nullptr, false);
  }
  if (console.passwordGiven) CopyTextBounded(command.password, console.password, PASSWORD_SIZE);
  RunExtraction(command);
  ClearProgressLine();
  int code = ErrorReporter::ExitCode();
  if (!console.quiet) fprintf(code == 0 ? stdout : stderr, "%s\n", code == 0 ? "All OK" : "There were errors");
  return code;
}
