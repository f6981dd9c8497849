// Console implementation of the reporting boundary (see ui/report.h).
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include "archive/error_reporter.h"
#include "support/memory.h"
#include "support/system.h"
#include "support/text.h"
#include "ui/console/console.h"
#include "ui/report.h"
#include "ui/strings.h"

ConsoleSettings console;

namespace {

volatile sig_atomic_t cancelled = 0;
bool progressShown = false;
uint32_t lastProgressTick = 0;
int lastPercent = -1;

void OnSignal(int) { cancelled = 1; }

bool StdinIsTerminal() { return isatty(STDIN_FILENO) != 0; }

void PrintLine(FILE* stream, const char* text) {
  ClearProgressLine();
  fputs(text, stream);
  fputc('\n', stream);
  fflush(stream);
}

// One formatted line; an empty text is never printed.
void PrintFormatted(FILE* stream, const char* format, va_list args) {
  char text[4096];
  FormatTextV(text, sizeof(text), format, args);
  if (text[0] != 0) PrintLine(stream, text);
}

// Reads one answer line from the terminal; false at end of input.
bool ReadAnswer(char* out, size_t size) {
  ClearProgressLine();
  fflush(stdout);
  if (fgets(out, static_cast<int>(size), stdin) == nullptr) return false;
  size_t n = strlen(out);
  while (n > 0 && (out[n - 1] == '\n' || out[n - 1] == '\r')) out[--n] = 0;
  return true;
}

}  // namespace

void InstallConsoleSignalHandlers() {
  struct sigaction action;
  memset(&action, 0, sizeof(action));
  action.sa_handler = OnSignal;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
}

bool ConsoleCancelled() { return cancelled != 0; }

void ClearProgressLine() {
  if (!progressShown) return;
  fputs("\r\033[K", stderr);
  fflush(stderr);
  progressShown = false;
  lastPercent = -1;
}

const char* LoadText(int id) {
  switch (id) {
#define QUV_STRING_CASE(number, name, text) \
  case number:                              \
    return text;
    QUV_STRING_TABLE(QUV_STRING_CASE)
#undef QUV_STRING_CASE
    // The module shows nothing for this one; on the console it helps.
    case STR_NOTHING_EXTRACTED:
      return "No files to extract";
  }
  return "";
}

void LogMessage(const char* format, ...) {
  va_list args;
  va_start(args, format);
  PrintFormatted(stdout, format, args);
  va_end(args);
}

void LogError(const char* format, ...) {
  if (format == nullptr) return;
  va_list args;
  va_start(args, format);
  PrintFormatted(stderr, format, args);
  va_end(args);
}

void ReportError(const char* format, ...) {
  if (cancelled || format == nullptr) return;
  va_list args;
  va_start(args, format);
  PrintFormatted(stderr, format, args);
  va_end(args);
}

void LogText(const char* text) {
  if (text[0] != 0) PrintLine(stdout, text);
}

bool LogFileStart(const char* name, bool skipping) {
  if (!console.quiet)
    LogMessage(skipping ? LoadText(STR_SKIPPING) : console.testing ? "Testing %s" : LoadText(STR_EXTRACTING),
               name);
  return !cancelled;
}

void ShowProgress(uint64_t total, uint64_t done, uint64_t, uint64_t) {
  if (console.quiet || !isatty(STDERR_FILENO) || total == 0) return;
  int percent = done >= total ? 100 : static_cast<int>(done * 100 / total);
  uint32_t now = TickCount();
  // Redraw at most ten times a second, and only when the figure moved.
  if (percent == lastPercent || (progressShown && now - lastProgressTick < 100)) return;
  lastProgressTick = now;
  lastPercent = percent;
  constexpr int WIDTH = 40;
  char bar[WIDTH + 1];
  int filled = percent * WIDTH / 100;
  for (int i = 0; i < WIDTH; i++) bar[i] = i < filled ? '#' : '.';
  bar[WIDTH] = 0;
  fprintf(stderr, "\r[%s] %3d%%", bar, percent);
  fflush(stderr);
  progressShown = true;
}

bool AskPassword(const char* name, char* password) {
  if (console.passwordGiven) {
    CopyTextBounded(password, console.password, PASSWORD_SIZE);
    return password[0] != 0;
  }
  password[0] = 0;
  if (!StdinIsTerminal()) return false;
  ClearProgressLine();
  fprintf(stderr, "Enter password for %s: ", name);
  fflush(stderr);
  termios saved, quiet;
  bool echoOff = tcgetattr(STDIN_FILENO, &saved) == 0;
  if (echoOff) {
    quiet = saved;
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  char line[PASSWORD_SIZE + 2];
  bool got = ReadAnswer(line, sizeof(line));
  if (echoOff) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
  fputc('\n', stderr);
  if (!got || line[0] == 0) {
    WipeBytes(line, sizeof(line));
    return false;
  }
  CopyTextBounded(console.password, line, PASSWORD_SIZE);
  WipeBytes(line, sizeof(line));
  console.passwordGiven = true;
  CopyTextBounded(password, console.password, PASSWORD_SIZE);
  return true;
}

bool AskNextVolume(char* name) {
  if (!StdinIsTerminal()) return false;
  ClearProgressLine();
  fprintf(stderr, "Next volume is required: %s\nEnter its path (empty to use it as shown, \"q\" to stop): ", name);
  char line[NAME_SIZE];
  if (!ReadAnswer(line, sizeof(line)) || TextsEqual(line, "q") == 0) return false;
  if (line[0] != 0) CopyTextBounded(name, line, NAME_SIZE);
  return true;
}

OverwriteAnswer AskOverwrite(char* name, uint64_t newSize, uint32_t) {
  if (console.replaceAll) return OVERWRITE_YES;
  if (console.keepExisting || !StdinIsTerminal()) return OVERWRITE_NO;
  for (;;) {
    ClearProgressLine();
    fprintf(stderr, "%s already exists (new size %llu bytes).\n"
            "Replace it? [y]es, [n]o, [a]ll, ne[v]er, [r]ename, [c]ancel: ",
            name, static_cast<unsigned long long>(newSize));
    fflush(stderr);
    char line[64];
    if (!ReadAnswer(line, sizeof(line))) {
      cancelled = 1;
      return OVERWRITE_CANCEL;
    }
    switch (line[0]) {
      case 'y': case 'Y': return OVERWRITE_YES;
      case 'n': case 'N': return OVERWRITE_NO;
      case 'a': case 'A': console.replaceAll = true; return OVERWRITE_YES;
      case 'v': case 'V': console.keepExisting = true; return OVERWRITE_NO;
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

void PollCancel() {
  if (cancelled) {
    ErrorReporter::RecordExitCode(EXIT_USER_BREAK);
    ErrorReporter::FatalExit(EXIT_USER_BREAK);
  }
}

void PumpOneMessage() {}

void CloseAfterFatalError() { ClearProgressLine(); }

bool AskRetryWrite(const char* name) {
  if (!StdinIsTerminal()) return false;
  ClearProgressLine();
  fprintf(stderr, LoadText(STR_WRITE_ERROR), name);
  fprintf(stderr, "\nRetry? [y/n]: ");
  char line[16];
  return ReadAnswer(line, sizeof(line)) && (line[0] == 'y' || line[0] == 'Y');
}
