// Console implementation of the reporting boundary (see ui/report.h).
#include <errno.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "archive/error_reporter.h"
#include "support/memory.h"
#include "support/system.h"
#include "support/text.h"
#include "ui/console/console.h"
#include "ui/console/terminal_text.h"
#include "ui/report.h"
#include "support/strings.h"

ConsoleSettings console;
ConsoleCounts consoleCounts;

namespace {

volatile sig_atomic_t cancelled = 0;

// The "Extracting" line of the entry in progress. It is printed before any
// other output, so that a kept file can still be told on the same line.
std::string pendingLine;

struct ProgressState {
  bool shown = false;      // the bar is on the screen now
  bool everShown = false;  // it was drawn at least once in this run
  uint32_t lastTick = 0;
  uint32_t startTick = 0;
  uint64_t startDone = 0;
  uint64_t total = 0;
  uint64_t done = 0;
  bool started = false;
};
ProgressState progress;

// Folders named in a root-cause line, so that each is reported once.
std::vector<std::string> reportedFolders;

void OnSignal(int) { cancelled = 1; }

bool StdinIsTerminal() { return isatty(STDIN_FILENO) != 0; }

void EraseBar() {
  if (!progress.shown) return;
  fputs("\r\033[K", stderr);
  fflush(stderr);
  progress.shown = false;
}

void FlushPending() {
  if (pendingLine.empty()) return;
  EraseBar();
  FILE* out = ConsoleOut();
  fputs(pendingLine.c_str(), out);
  fputc('\n', out);
  fflush(out);
  pendingLine.clear();
}

void PrintLine(FILE* stream, const std::string& text) {
  ClearProgressLine();
  fputs(text.c_str(), stream);
  fputc('\n', stream);
  fflush(stream);
}

bool IsTableText(const char* format) {
#define QUV_STRING_COMPARE(number, name, text) \
  if (strcmp(format, text) == 0) return true;
  QUV_STRING_TABLE(QUV_STRING_COMPARE)
  QUV_BUILT_IN_TEXTS(QUV_STRING_COMPARE)
#undef QUV_STRING_COMPARE
  return false;
}

// Table texts name archive paths, which are shown with "/" on POSIX.
std::string FormatSafeText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatSafe(IsTableText(format), format, args);
  va_end(args);
  return text;
}

// A line that names an archived path, shown with "/" whatever the text.
std::string FormatPathLine(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatSafe(true, format, args);
  va_end(args);
  return text;
}

// The texts after which the system's reason for a failed file operation helps.
bool NamesFileOperation(const char* format) {
  static const int IDS[] = {STR_CANNOT_OPEN,  STR_CANNOT_CREATE, STR_CANNOT_CREATE_FOLDER,
                            STR_READ_ERROR,   STR_WRITE_ERROR};
  for (int id : IDS)
    if (strcmp(format, LoadText(id)) == 0) return true;
  return false;
}

std::string NativeForm(const char* name) {
  std::string path = name;
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

bool IsFolder(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A file could not be created because a folder on its way is missing: the
// first missing folder and why it cannot be made are the root cause, and are
// said first (once per folder).
void ReportMissingFolder(const char* fileName) {
  std::string path = NativeForm(fileName);
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return;
  std::string missing = path.substr(0, slash);
  // Walk up to the deepest folder that exists.
  for (;;) {
    size_t up = missing.find_last_of('/');
    std::string parent = up == std::string::npos ? "." : up == 0 ? "/" : missing.substr(0, up);
    struct stat info;
    if (stat(parent.c_str(), &info) == 0 || up == std::string::npos) {
      if (lstat(missing.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return;
      int reason = ENOENT;
      struct stat existing;
      if (lstat(missing.c_str(), &existing) == 0)
        reason = EEXIST;  // a file stands where the folder should be
      else if (!IsFolder(parent))
        reason = ENOTDIR;
      else if (access(parent.c_str(), W_OK | X_OK) != 0)
        reason = errno;
      for (const std::string& done : reportedFolders)
        if (done == missing) return;
      reportedFolders.push_back(missing);
      PrintLine(stderr, FormatSafeText(LoadText(STR_CANNOT_CREATE_FOLDER), missing.c_str()) + ": " +
                            strerror(reason));
      consoleCounts.errors++;
      return;
    }
    missing = parent;
  }
}

// One error line: the text, the system's reason for file operations, and the
// root cause before it when a folder is missing.
void PrintError(const char* format, va_list args) {
  int reason = errno;
  bool fileOperation = NamesFileOperation(format);
  if (fileOperation) {
    va_list copy;
    va_copy(copy, args);
    const char* name = va_arg(copy, const char*);
    va_end(copy);
    if (strcmp(format, LoadText(STR_CANNOT_CREATE_FOLDER)) == 0) {
      // A folder below one already reported fails for the same reason.
      std::string folder = NativeForm(name);
      for (const std::string& done : reportedFolders)
        if (folder == done || folder.compare(0, done.size() + 1, done + "/") == 0) {
          consoleCounts.errors++;
          return;
        }
    } else if (strcmp(format, LoadText(STR_CANNOT_CREATE)) == 0 && (reason == ENOENT || reason == ENOTDIR)) {
      ReportMissingFolder(name);
    }
  }
  std::string text = FormatSafe(IsTableText(format), format, args);
  if (text.empty()) return;
  if (fileOperation && reason != 0) {
    text += ": ";
    if (reason == ELOOP)
      text += "a symbolic link is in the way; it is not followed";
    else if (reason == ESPIPE)
      text += "not a regular file (a pipe, socket or device is not read as one)";  // DiskFile's refusal
    else
      text += strerror(reason);
  }
  PrintLine(stderr, text);
  consoleCounts.errors++;
}

// Reads one answer line from the terminal, without its line end; false at
// end of input. What does not fit is read and dropped, so that it answers
// no later prompt; `cut` tells whether there was any.
bool ReadAnswer(char* out, size_t size, bool* cut = nullptr) {
  ClearProgressLine();
  fflush(stdout);
  if (fgets(out, static_cast<int>(size), stdin) == nullptr) return false;
  size_t n = strlen(out);
  bool ended = n > 0 && out[n - 1] == '\n';
  while (n > 0 && (out[n - 1] == '\n' || out[n - 1] == '\r')) out[--n] = 0;
  bool dropped = false;
  for (int c; !ended && (c = getchar()) != EOF;) {
    ended = c == '\n';
    dropped = dropped || (c != '\n' && c != '\r');
  }
  if (cut != nullptr) *cut = dropped;
  return true;
}

std::string HumanBytes(double bytes) {
  static const char* const UNITS[] = {"B", "KB", "MB", "GB", "TB"};
  int unit = 0;
  while (bytes >= 1000 && unit < 4) {
    bytes /= 1000;
    unit++;
  }
  char text[32];
  snprintf(text, sizeof(text), unit == 0 ? "%.0f %s" : "%.1f %s", bytes, UNITS[unit]);
  return text;
}

void DrawBar() {
  uint64_t total = progress.total, done = progress.done < total ? progress.done : total;
  int percent = total == 0 ? 100 : static_cast<int>(done * 100 / total);
  constexpr int WIDTH = 30;
  char bar[WIDTH + 1];
  int filled = percent * WIDTH / 100;
  for (int i = 0; i < WIDTH; i++) bar[i] = i < filled ? '#' : '.';
  bar[WIDTH] = 0;
  std::string line = "\r[" + std::string(bar) + "] ";
  char figure[16];
  snprintf(figure, sizeof(figure), "%3d%%", percent);
  line += figure;
  double seconds = (TickCount() - progress.startTick) / 1000.0;
  if (seconds >= 0.5) {
    double speed = (done - progress.startDone) / seconds;
    line += "  " + HumanBytes(speed) + "/s";
    if (done < total && speed > 0) {
      uint64_t left = static_cast<uint64_t>((total - done) / speed);
      char eta[32];
      snprintf(eta, sizeof(eta), "  %llu:%02llu left", static_cast<unsigned long long>(left / 60),
               static_cast<unsigned long long>(left % 60));
      line += eta;
    }
  }
  line += "\033[K";
  fputs(line.c_str(), stderr);
  fflush(stderr);
  progress.shown = progress.everShown = true;
  progress.lastTick = TickCount();
}

}  // namespace

FILE* ConsoleOut() { return console.linesToStderr ? stderr : stdout; }

void InstallConsoleSignalHandlers() {
  struct sigaction action;
  memset(&action, 0, sizeof(action));
  action.sa_handler = OnSignal;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
  // A reader that went away (quv a ... | head) cancels the run like Ctrl-C,
  // so that it ends with its files removed instead of killed by the signal.
  sigaction(SIGPIPE, &action, nullptr);
  // A file over the size limit (ulimit -f) is a write error with its reason,
  // not a killed process.
  signal(SIGXFSZ, SIG_IGN);
}

bool ConsoleCancelled() { return cancelled != 0; }

void ClearProgressLine() {
  EraseBar();
  FlushPending();
}

void FinishProgress() {
  FlushPending();
  if (!progress.everShown) return;
  progress.done = progress.total;
  DrawBar();
  fputc('\n', stderr);
  fflush(stderr);
  progress = ProgressState();
}

const char* LoadText(int id) { return EnglishText(id); }

void LogMessage(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatSafe(IsTableText(format), format, args);
  va_end(args);
  if (!text.empty()) PrintLine(ConsoleOut(), text);
}

void LogError(const char* format, ...) {
  if (format == nullptr) {
    consoleCounts.errors++;
    return;
  }
  va_list args;
  va_start(args, format);
  PrintError(format, args);
  va_end(args);
}

void ReportError(const char* format, ...) {
  if (cancelled || format == nullptr) return;
  va_list args;
  va_start(args, format);
  PrintError(format, args);
  va_end(args);
}

void LogText(const char* text) {
  if (text[0] != 0) PrintLine(ConsoleOut(), TerminalSafe(text, true));
}

bool LogFileStart(const char* name, bool skipping) {
  // A run cancelled between two entries ends here as anywhere else: exit
  // code 255, unfinished files removed (not an extraction that merely stops).
  PollCancel();
  // Entries decoded only to keep a solid stream going are not the user's
  // concern on the console.
  if (skipping || console.quiet > 0) return true;
  FlushPending();
  pendingLine = FormatPathLine(console.testing ? "Testing %s" : LoadText(STR_EXTRACTING), name);
  return true;
}

void ShowProgress(uint64_t total, uint64_t done, uint64_t, uint64_t) {
  if (console.quiet >= 2 || !isatty(STDERR_FILENO) || total == 0) return;
  uint32_t now = TickCount();
  if (!progress.started) {
    progress.started = true;
    progress.startTick = now;
    progress.startDone = done;
  }
  progress.total = total;
  progress.done = done;
  // Redraw at most ten times a second.
  if (progress.shown && now - progress.lastTick < 100) return;
  FlushPending();
  DrawBar();
}

const char* PasswordProblem(const char* password, size_t length) {
  if (length >= PASSWORD_SIZE) return PASSWORD_TOO_LONG;
  for (const char* p = password; *p != 0;) {
    unsigned codePoint;
    int n = static_cast<uint8_t>(*p) < 0x80 ? 1 : Utf8Sequence(p, &codePoint);
    if (n == 0) return PASSWORD_NOT_UTF8;
    p += n;
  }
  return nullptr;
}

void GuardPasswordMemory() {
  // It cannot fail for the process itself; if it did, there would be
  // nothing better to do than to go on.
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

bool ReadPassword(const char* prompt, char* password) {
  password[0] = 0;
  if (!StdinIsTerminal()) return false;
  GuardPasswordMemory();
  ClearProgressLine();
  // Echo goes off before the prompt shows (which also drops anything typed
  // before it), so no answer typed after the prompt is ever echoed.
  termios saved, quiet;
  bool echoOff = tcgetattr(STDIN_FILENO, &saved) == 0;
  if (echoOff) {
    quiet = saved;
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  fputs(prompt, stderr);
  fflush(stderr);
  // One byte more than a password holds, so that a line that is too long
  // shows even when its rest is only a line end.
  char line[PASSWORD_SIZE + 1];
  bool cut = false;
  bool got = ReadAnswer(line, sizeof(line), &cut);
  if (echoOff) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
  fputc('\n', stderr);
  const char* problem = !got ? nullptr : cut ? PASSWORD_TOO_LONG : PasswordProblem(line, strlen(line));
  if (got && problem == nullptr) CopyTextBounded(password, line, PASSWORD_SIZE);
  WipeBytes(line, sizeof(line));
  if (problem != nullptr) {
    fprintf(stderr, "quv: %s; it was not used\n", problem);
    ErrorReporter::FatalExit(EXIT_COMMAND_LINE);
  }
  return password[0] != 0;
}

bool AskPassword(const char* name, char* password) {
  if (console.passwordGiven) {
    CopyTextBounded(password, console.password, PASSWORD_SIZE);
    return password[0] != 0;
  }
  if (!StdinIsTerminal()) {
    ClearProgressLine();
    fprintf(stderr, "No password for %s: give it with -p\n", FormatSafeText("%s", name).c_str());
    password[0] = 0;
    return false;
  }
  std::string prompt = "Enter password for " + FormatSafeText("%s", name) + ": ";
  if (!ReadPassword(prompt.c_str(), console.password)) return false;
  console.passwordGiven = true;
  CopyTextBounded(password, console.password, PASSWORD_SIZE);
  return true;
}

bool AskNextVolume(char* name) {
  ClearProgressLine();
  // -y answers nothing here: an unattended run stops at a missing volume.
  if (!StdinIsTerminal() || console.replaceAll) {
    fprintf(stderr, "Cannot find the next volume %s\n", FormatSafeText("%s", name).c_str());
    return false;
  }
  fprintf(stderr, "Next volume is required: %s\nEnter its path (empty to use it as shown, \"q\" to stop): ",
          FormatSafeText("%s", name).c_str());
  char line[NAME_SIZE];
  if (!ReadAnswer(line, sizeof(line)) || TextsEqual(line, "q") == 0) return false;
  if (line[0] != 0) CopyTextBounded(name, line, NAME_SIZE);
  return true;
}

namespace {

// An existing file is kept: counted, and told on its "Extracting" line. The
// reason a caller may show for not creating it is that it exists.
OverwriteAnswer KeepExisting(const char* name, bool told) {
  consoleCounts.skipped++;
  if (!pendingLine.empty()) {
    pendingLine += "  skipped (exists)";
    FlushPending();
  } else if (!told && console.quiet == 0) {
    PrintLine(ConsoleOut(), TerminalSafe(name, false, true) + ": skipped (exists)");
  }
  errno = EEXIST;
  return OVERWRITE_NO;
}

OverwriteAnswer AskOverwriteOnConsole(char* name, uint64_t newSize);

}  // namespace

OverwriteAnswer AskOverwrite(char* name, uint64_t newSize, uint32_t) {
  if (console.replaceAll) return OVERWRITE_YES;
  int savedError = errno;  // asking the terminal must not change a caller's reason
  OverwriteAnswer answer = AskOverwriteOnConsole(name, newSize);
  if (answer != OVERWRITE_NO) errno = savedError;
  return answer;
}

namespace {

OverwriteAnswer AskOverwriteOnConsole(char* name, uint64_t newSize) {
  if (console.keepExisting) return KeepExisting(name, false);
  if (!StdinIsTerminal()) {
    // Nobody chose to keep it: the run did not do all it was asked to.
    ErrorReporter::RecordExitCode(EXIT_WARNING);
    return KeepExisting(name, false);
  }
  for (;;) {
    ClearProgressLine();
    fprintf(stderr, "%s already exists (new size %llu bytes).\n"
            "Replace it? [y]es, [n]o, [a]ll, ne[v]er, [r]ename, [c]ancel: ",
            FormatSafeText("%s", name).c_str(), static_cast<unsigned long long>(newSize));
    fflush(stderr);
    char line[64];
    if (!ReadAnswer(line, sizeof(line))) {
      cancelled = 1;
      return OVERWRITE_CANCEL;
    }
    switch (line[0]) {
      case 'y': case 'Y': return OVERWRITE_YES;
      case 'n': case 'N': return KeepExisting(name, true);
      case 'a': case 'A': console.replaceAll = true; return OVERWRITE_YES;
      case 'v': case 'V': console.keepExisting = true; return KeepExisting(name, true);
      case 'c': case 'C': cancelled = 1; return OVERWRITE_CANCEL;
      case 'r': case 'R': {
        fprintf(stderr, "New name: ");
        char newName[NAME_SIZE];
        if (ReadAnswer(newName, sizeof(newName)) && newName[0] != 0) {
          CopyTextBounded(name, newName, NAME_SIZE);
          return OVERWRITE_RENAMED;
        }
        break;  // no name: ask again
      }
      default: break;
    }
  }
}

}  // namespace

void PollCancel() {
  if (cancelled) {
    ErrorReporter::RecordExitCode(EXIT_USER_BREAK);
    ErrorReporter::FatalExit(EXIT_USER_BREAK);
  }
}

void PumpOneMessage() {}

void CloseAfterFatalError() { ClearProgressLine(); }

bool AskRetryWrite(const char* name) {
  // A write cut short by a signal (or one to a pipe whose reader is gone)
  // ends the cancelled run.
  PollCancel();
  if (!StdinIsTerminal()) return false;
  ClearProgressLine();
  fprintf(stderr, "%s", FormatSafeText(LoadText(STR_WRITE_ERROR), name).c_str());
  fprintf(stderr, "\nRetry? [y/n]: ");
  char line[16];
  return ReadAnswer(line, sizeof(line)) && (line[0] == 'y' || line[0] == 'Y');
}
