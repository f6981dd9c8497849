// quv: creates QUV archives and installers, and lists, tests and extracts them
// with the same core code as the module.
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <new>

#include "archive/archive_reader.h"
#include "archive/error_reporter.h"
#include "cli/commands.h"
#include "crypt/crc32.h"
#include "pack/worker_thread.h"
#include "support/memory.h"
#include "support/strings.h"
#include "support/text.h"
#include "ui/console/console.h"
#include "ui/console/terminal_text.h"
#include "ui/report.h"

namespace {

// PrintHelp prints this to stdout; main prints it to stderr when it gets no arguments. The code 7
// it lists for a wrong command line is the value UsageError returns.
const char* const OVERVIEW =
    "quv - QUV archives and self-extracting installers\n"
    "\n"
    "Usage: quv <command> [switches] ARCHIVE [...]\n"
    "\n"
    "Commands:\n"
    "  a   add: create an archive (or an installer with -sfx) from files and folders\n"
    "  x   extract with full paths\n"
    "  t   test: decode everything and check every CRC, write nothing\n"
    "  l   list the entries\n"
    "\n"
    "'quv <command> --help' tells more about one command; 'quv --version' tells\n"
    "the version.\n"
    "x, t and l accept a plain archive, an installer, or any file with an archive in\n"
    "its first 512 KB.\n"
    "\n"
    "Exit codes: 0 success, 1 warning (an archive that may be cut, a skipped\n"
    "encrypted entry, a repaired name), 2 fatal error, 3 CRC error, damaged or cut\n"
    "archive, 5 write error, 6 the archive cannot be opened, 7 wrong command line,\n"
    "8 not enough memory, 9 a file cannot be created, 255 cancelled by the user.\n";

// PrintHelp prints this only when its command is exactly "l". main passes the word after --help,
// -h or help, so 'quv help l' reaches it.
const char* const LIST_HELP =
    "Usage: quv l [-f] [--json] [-p[PASSWORD]] ARCHIVE\n"
    "\n"
    "Lists the entries of ARCHIVE: attributes, size, packed size, ratio, modification\n"
    "time, method (m0 stored .. m5 best), host system, flags and name. Attributes\n"
    "are Windows ones (D folder, R read-only, H hidden, S system, A archive) or, for\n"
    "entries packed on Unix, the permissions (-rwxr-xr-x).\n"
    "Flags: S solid, E encrypted, U Unicode name, T extended times,\n"
    "       < continued from the previous volume, > continues in the next, V file version.\n"
    "The installation script of an installer is checked, as quv a -sfx checks it.\n"
    "\n"
    "  -f, --filters   also show the filters each entry's data uses (x86, delta, rgb,\n"
    "                  audio...); this decodes every entry, as quv t does\n"
    "  --json          one JSON document for scripts: the archive, its comment and\n"
    "                  every entry (name, sizes, time, attributes, host, method,\n"
    "                  flags, volume; filters with -f)\n"
    "  -p[PASSWORD]    password of an archive with encrypted headers (asked when\n"
    "                  empty or not given, on a terminal); UTF-8, at most 127\n"
    "                  bytes, or it is refused (exit code 7)\n";

// Memory ran out: in an operator new of the C++ library, or for a heap block
// of the core. Nothing is thrown past the place that ran out: quv ends with
// "Not enough memory" and exit code 8, its unfinished outputs removed. A
// worker thread leaves that end to the archive thread.
void OutOfMemory() {
  if (OnWorkerThread()) StopWorkerOutOfMemory();
  // Set before the report and never reset. If the handler is entered again, for example because
  // ReportOutOfMemory itself fails to allocate, the report is skipped and the plain message and
  // FatalExit follow instead of endless recursion.
  static bool reporting = false;
  if (!reporting) {
    reporting = true;
    ErrorReporter::ReportOutOfMemory();
  }
  // The message itself wanted memory: it goes out plain.
  fprintf(stderr, "%s\n", LoadText(STR_NO_MEMORY));
  ErrorReporter::FatalExit(EXIT_MEMORY);
}

}  // namespace

// Only "l" has its own text. Any other command, or none, gets OVERVIEW. Help always succeeds with
// 0.
int PrintHelp(const char* command) {
  if (command != nullptr && strcmp(command, "l") == 0)
    fputs(LIST_HELP, stdout);
  else
    fputs(OVERVIEW, stdout);
  return 0;
}

// Writes "quv: message[: argument]" and a hint to stderr, then returns 7 for the caller to use as
// the exit code. With a null command the hint names plain 'quv --help'. The argument goes through
// TerminalSafe before it is printed.
int UsageError(const char* command, const char* message, const char* argument) {
  ClearProgressLine();
  if (argument != nullptr)
    fprintf(stderr, "quv: %s: %s\n", message, TerminalSafe(argument).c_str());
  else
    fprintf(stderr, "quv: %s\n", message);
  if (command != nullptr)
    fprintf(stderr, "Try 'quv %s --help' for more information.\n", command);
  else
    fprintf(stderr, "Try 'quv --help' for more information.\n");
  return 7;
}

void StartAtFirstVolume(ArchiveReader& reader) {
  // The name is copied first because OpenFirstVolume replaces reader.name on success, and the log
  // line needs both the volume given and the one reached.
  char later[NAME_SIZE];
  CopyText(later, reader.name);
  if (reader.OpenFirstVolume()) {
    LogMessage("%s is a later volume of its set: reading from the first volume, %s", later, reader.name);
  } else {
    ReportError("%s is a later volume of its set, and the first volume was not found: only part of the set was read",
                later);
    // Reading goes on from the later volume, but the run ends with at least the warning code.
    ErrorReporter::RecordExitCode(EXIT_WARNING);
  }
}

int RefuseStandardInput() {
  fputs("quv: reading an archive from standard input is not supported yet: save it to a file and name that\n",
        stderr);
  return EXIT_OPEN;
}

// Returns true when the argument was a quiet switch, so the caller consumes it. -q only raises the
// level, so "-qq -q" stays at 2, while "-q -qq" ends at 2 too.
bool ParseQuietSwitch(const char* argument) {
  if (strcmp(argument, "-q") == 0 || strcmp(argument, "--quiet") == 0) {
    if (console.quiet < 1) console.quiet = 1;
    return true;
  }
  if (strcmp(argument, "-qq") == 0) {
    console.quiet = 2;
    return true;
  }
  return false;
}

// Appends one name per line to names without clearing it. On an open failure it prints the system
// error and returns false, with names untouched.
bool ReadListFile(const char* path, std::vector<std::string>& names) {
  FILE* file = fopen(path, "rb");
  if (file == nullptr) {
    fprintf(stderr, "quv: cannot open the list file %s: %s\n", TerminalSafe(path).c_str(), strerror(errno));
    return false;
  }
  std::string line;
  for (int c; (c = fgetc(file)) != EOF;) {
    if (c != '\n') {
      line += static_cast<char>(c);
      continue;
    }
    // A CR before the LF is dropped, so CRLF files give the same names. Empty lines are skipped:
    // "a.txt\r\n\r\nb" yields "a.txt" and "b".
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) names.push_back(line);
    line.clear();
  }
  // A last line with no newline after it is kept.
  if (!line.empty()) names.push_back(line);
  fclose(file);
  return true;
}

// Stays "quv" until main stores argv[0].
const char* programPath = "quv";

int main(int argc, char** argv) {
  programPath = argv[0];
  ErrorReporter::Install(&BACK_END_REPORT);
  // Both handlers are installed before the table builders and the commands run, so a failed
  // allocation from here on, whether by operator new or by the core, ends in OutOfMemory.
  SetOutOfMemoryHandler(OutOfMemory);
  std::set_new_handler(OutOfMemory);
  BuildCharSet();
  Crc32::BuildTable();
  InstallConsoleSignalHandlers();
  // With no command at all, the overview goes to stderr and the exit code is 7, as for a wrong
  // command line.
  if (argc < 2) {
    fputs(OVERVIEW, stderr);
    return 7;
  }
  if (strcmp(argv[1], "--version") == 0 || strcmp(argv[1], "-V") == 0) {
    printf("quv %s (QUV archive format 2.9)\n", QUV_VERSION);
    return 0;
  }
  if (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0 || strcmp(argv[1], "help") == 0)
    return PrintHelp(argc >= 3 ? argv[2] : nullptr);
  const char* command = argv[1];
  // Each command sees only the arguments after its own name. x and t share one entry point, and
  // the final flag selects test mode.
  if (strcmp(command, "l") == 0) return ListCommand(argc - 2, argv + 2);
  if (strcmp(command, "a") == 0) return AddCommand(argc - 2, argv + 2);
  if (strcmp(command, "x") == 0) return ExtractCommandMain(argc - 2, argv + 2, false);
  if (strcmp(command, "t") == 0) return ExtractCommandMain(argc - 2, argv + 2, true);
  // An unknown command gets the general hint, since there is no command to name in it.
  return UsageError(nullptr, "unknown command", command);
}
