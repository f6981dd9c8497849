// quv x and quv t: the module's extraction, with console prompts.
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "archive/error_reporter.h"
#include "cli/commands.h"
#include "extract/extractor.h"
#include "support/file_system.h"
#include "support/path.h"
#include "support/text.h"
#include "ui/console/console.h"
#include "ui/report.h"
#include "support/strings.h"

namespace {

// Printed as is by -h or --help for quv x. The parser below handles only -o, -x, -so, -y, -n, -p,
// --setid, -q/-qq and '--', so a switch added to this text also needs its own branch in
// ExtractCommandMain.
const char* const EXTRACT_HELP =
    "Usage: quv x [switches] ARCHIVE [NAME...] [@LISTFILE...]\n"
    "\n"
    "Extracts the entries of ARCHIVE with their stored paths, below DIR (default:\n"
    "the current folder), exactly as the installer module would. Names are made\n"
    "safe: drive letters, server names, leading separators and '..' parts are\n"
    "removed, so nothing is written outside DIR.\n"
    "\n"
    "NAME chooses entries: a stored path (a folder chooses everything below it) or\n"
    "a wildcard (* and ?; without a folder part it matches in every folder). With\n"
    "no NAME every entry is extracted. @LISTFILE reads names from a file, one a\n"
    "line. '--' ends the switches: later arguments are names even when they start\n"
    "with '-' or '@'.\n"
    "\n"
    "Switches:\n"
    "  -o DIR, -oDIR     destination folder (made when missing)\n"
    "  -x NAME           leave out the entries NAME chooses (repeatable)\n"
    "  -so               write the chosen files' data to standard output;\n"
    "                    nothing is created, lines go to standard error\n"
    "  -y                replace existing files without asking\n"
    "  -n                keep existing files without asking\n"
    "  -p[PASSWORD]      password for encrypted entries (asked when empty); UTF-8,\n"
    "                    at most 127 bytes, or it is refused (exit code 7)\n"
    "  --setid           restore set-user-id and set-group-id bits too\n"
    "  -q, --quiet       no per-file lines; -qq: no progress bar either\n"
    "\n"
    "Entries packed on Unix get their recorded permissions (never more than the\n"
    "archive gives; set-id bits only with --setid); others get the defaults.\n"
    "Without -y or -n an existing file is asked about on the terminal (yes, no,\n"
    "all, never, rename, cancel); when stdin is not a terminal it is kept and\n"
    "shown as 'skipped (exists)' (exit code 1). Kept on purpose (-n, no, never)\n"
    "is no error. A replaced file is written beside the old one and moved over it\n"
    "only once its CRC matched: a failed entry never costs the old file.\n"
    "Names Windows cannot hold are extracted as stored; one the file system\n"
    "refuses is repaired and shown as 'extracted as NEW' (exit code 1).\n"
    "Encrypted entries without a password (and no terminal to ask on) are\n"
    "skipped with a message; the others are extracted. A later volume of a set\n"
    "starts the run at the set's first volume.\n"
    "The run ends with a summary: files, folders, bytes, skipped files and errors.\n"
    "Exit codes: 0 success, 1 warning (an archive that may be cut, a skipped entry),\n"
    "3 damaged or cut archive or wrong password; 'quv --help' lists all.\n"
    "Ctrl-C stops the run with exit code 255 and removes the unfinished file.\n";

// Shown for quv t. The branches for -o, -so, -y, -n and --setid all require !testOnly, so under t
// those switches fall through to ParseQuietSwitch and are reported as unknown switches, which
// matches this shorter list.
const char* const TEST_HELP =
    "Usage: quv t [switches] ARCHIVE [NAME...] [@LISTFILE...]\n"
    "\n"
    "Tests ARCHIVE: decodes the chosen entries (default: all) and checks every\n"
    "CRC; writes nothing. NAME, @LISTFILE and '--' as for quv x.\n"
    "\n"
    "Switches:\n"
    "  -x NAME           leave out the entries NAME chooses (repeatable)\n"
    "  -p[PASSWORD]      password for encrypted entries; UTF-8, at most 127 bytes,\n"
    "                    or it is refused (exit code 7)\n"
    "  -q, --quiet       no per-file lines; -qq: no progress bar either\n"
    "\n"
    "Exit codes: 0 all entries whole, 1 warning (the archive ends without its\n"
    "end-of-archive block and may be cut; an encrypted entry skipped for want of a\n"
    "password), 3 damaged data, a cut archive or a wrong password. A later volume\n"
    "of a set is tested from the set's first volume.\n";

// A name or mask as the archive stores it: folders separated by backslashes.
void AddMask(NameList& list, const std::string& name) {
  // The mask is built in a fixed NAME_SIZE buffer, and that size is the bound handed to
  // CopyTextBounded.
  char mask[NAME_SIZE];
  CopyTextBounded(mask, name.c_str(), NAME_SIZE);
  // Turns user slashes into the stored separator, so "docs/a.txt" becomes "docs\a.txt" and can
  // match the entry as the archive holds it.
  SlashesToBackslashes(mask, nullptr, 0);
  list.Add(mask);
}

}  // namespace

// argv starts after the command word: index 0 is already parsed as a switch or as the archive. The
// function does one pass over the arguments, checks them, fills an ExtractCommand, runs it and
// prints a summary; the exit code comes from ErrorReporter.
int ExtractCommandMain(int argc, char** argv, bool testOnly) {
  const char* name = testOnly ? "t" : "x";
  const char* archive = nullptr;
  std::string destination;
  std::vector<std::string> names, excluded;
  bool switchesEnded = false;
  ExtractCommand command;
  for (int i = 0; i < argc; i++) {
    const char* a = argv[i];
    // A lone "-" is not a switch, so it becomes the archive and is refused later by
    // IsStandardInput. After "--" nothing counts as a switch, so "-y" would then be read as a
    // name.
    bool isSwitch = !switchesEnded && a[0] == '-' && a[1] != 0;
    if (isSwitch && strcmp(a, "--") == 0) {
      switchesEnded = true;
    } else if (isSwitch && (strcmp(a, "--help") == 0 || strcmp(a, "-h") == 0)) {
      fputs(testOnly ? TEST_HELP : EXTRACT_HELP, stdout);
      return 0;
    } else if (isSwitch && !testOnly && strncmp(a, "-o", 2) == 0) {
      // Both forms are accepted: "-oDIR" uses the rest of the argument, and "-o DIR" takes the
      // next argument even when that starts with '-'. For example, "-o" "-x" sets the destination
      // to "-x".
      const char* dir = a[2] != 0 ? a + 2 : (i + 1 < argc ? argv[++i] : nullptr);
      if (dir == nullptr) return UsageError(name, "-o needs a folder");
      destination = dir;
    } else if (isSwitch && strcmp(a, "-x") == 0) {
      // Only the separate form "-x NAME" is parsed; "-xNAME" reaches ParseQuietSwitch and ends as
      // an unknown switch.
      if (i + 1 >= argc) return UsageError(name, "-x needs a name or wildcard");
      excluded.push_back(argv[++i]);
    } else if (isSwitch && !testOnly && strcmp(a, "-so") == 0) {
      command.toStandardOutput = true;
    } else if (isSwitch && !testOnly && strcmp(a, "-y") == 0) {
      // -y and -n go into the shared console object rather than into command, because the
      // overwrite question is answered there during the run; their conflict is checked only after
      // the loop.
      console.replaceAll = true;
    } else if (isSwitch && !testOnly && strcmp(a, "-n") == 0) {
      console.keepExisting = true;
    } else if (isSwitch && !testOnly && strcmp(a, "--setid") == 0) {
      command.restoreSetId = true;
    } else if (isSwitch && strncmp(a, "-p", 2) == 0) {
      // argv[i] + 2 is passed writable because the value is wiped from the command line. A bare
      // "-p" leaves an empty password, so passwordGiven stays false and the password is asked for
      // when needed.
      if (const char* problem = TakePasswordSwitch(argv[i] + 2, console.password)) return UsageError(name, problem);
      console.passwordGiven = console.password[0] != 0;
    } else if (isSwitch && !ParseQuietSwitch(a)) {
      return UsageError(name, "unknown switch", a);
    } else if (isSwitch) {
      // -q or -qq
    } else if (archive == nullptr) {
      // The first non-switch argument is always the archive, even one starting with '@', because
      // this test comes before the list-file test: in "quv x @list" the archive is "@list".
      archive = a;
    } else if (a[0] == '@' && !switchesEnded) {
      // '@' reads a list file only before "--"; after it, "@name" is an ordinary name. An
      // unreadable list ends the command with EXIT_OPEN.
      if (!ReadListFile(a + 1, names)) return EXIT_OPEN;
    } else {
      names.push_back(a);
    }
  }
  // These checks run after the whole loop, so the order of the switches on the command line does
  // not matter.
  if (archive == nullptr) return UsageError(name, "no archive given");
  if (IsStandardInput(archive)) return RefuseStandardInput();
  if (console.replaceAll && console.keepExisting) return UsageError(name, "-y and -n exclude each other");
  if (command.toStandardOutput && !destination.empty()) return UsageError(name, "-so and -o exclude each other");
  console.testing = testOnly;
  // With -so, standard output carries file data, so the console's lines are sent elsewhere to keep
  // the two apart.
  console.linesToStderr = command.toStandardOutput;

  command.command[0] = 'X';
  // With no NAME the single mask "*" chooses every entry; with names, only their masks are added
  // and "*" is not.
  if (names.empty()) command.fileMasks.Add("*");
  for (const std::string& n : names) AddMask(command.fileMasks, n);
  for (const std::string& n : excluded) AddMask(command.excludeMasks, n);
  command.archiveNames.Add(archive);
  command.setModificationTime = 4;
  command.testOnly = testOnly;
  command.reportNotArchive = true;
  command.reportRepairedNames = true;
  // The callback is called by the run when the given archive is a later volume of a set.
  command.onLaterVolume = StartAtFirstVolume;
  command.skipWithoutPassword = true;
  command.restoreUnixModes = true;
  if (!destination.empty()) {
    // Entry names join the destination in UTF-16: a destination that cannot
    // be converted whole, or cut to fit, would put the files somewhere else.
    if (destination.size() + 2 > NAME_SIZE) return UsageError(name, "the destination is too long", destination.c_str());
    CopyText(command.extractionPath, destination.c_str());
    // Folder paths are made at backslashes; POSIX users write slashes.
    SlashesToBackslashes(command.extractionPath, nullptr, 0);
    EnsureTrailingBackslash(command.extractionPath, NAME_SIZE);
    // The UTF-16 form is the one entry names are joined to, so a conversion failure is a usage
    // error rather than a silent change of place.
    if (!AnsiToWide(command.extractionPath, command.wideExtractionPath, NAME_SIZE))
      return UsageError(name, "the destination is not valid UTF-8", destination.c_str());
    // The destination folder is made before the run starts, as -o promises when it is missing.
    MakePath(command.extractionPath, nullptr, false);
  }
  // The password is copied only when a non-empty one was given; otherwise command.password is left
  // as constructed.
  if (console.passwordGiven) CopyTextBounded(command.password, console.password, PASSWORD_SIZE);
  ExtractTotals totals;
  RunExtraction(command, &totals);
  // The progress display is finished before the summary line is printed.
  FinishProgress();
  // The code gathered by ErrorReporter over the whole run decides the exit code and the closing
  // line.
  int code = ErrorReporter::ExitCode();
  FILE* out = ConsoleOut();
  // -qq (quiet level 2 or more) drops the summary and the closing line as well.
  if (console.quiet < 2) {
    char bytes[32];
    snprintf(bytes, sizeof(bytes), "%llu", static_cast<unsigned long long>(totals.bytes));
    fprintf(out, "%s %llu file%s, %llu folder%s, %s bytes; %llu skipped; %llu error%s\n",
            testOnly ? "Tested" : command.toStandardOutput ? "Written" : "Extracted",
            static_cast<unsigned long long>(totals.files), totals.files == 1 ? "" : "s",
            static_cast<unsigned long long>(totals.folders), totals.folders == 1 ? "" : "s", bytes,
            static_cast<unsigned long long>(consoleCounts.skipped),
            static_cast<unsigned long long>(consoleCounts.errors), consoleCounts.errors == 1 ? "" : "s");
    fflush(out);
    // A warning with no counted errors (for example an entry skipped for want of a password) gets
    // "Done, with warnings"; any other non-zero code gets "There were errors". Code 0 with skipped
    // files means existing files were kept, for example with -n.
    if (code == EXIT_WARNING && consoleCounts.errors == 0)
      fputs("Done, with warnings\n", stderr);
    else if (code != 0)
      fputs("There were errors\n", stderr);
    else
      fputs(consoleCounts.skipped == 0 ? "All OK\n" : "Done; existing files were kept\n", out);
  }
  return code;
}
