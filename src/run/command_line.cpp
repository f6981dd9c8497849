// The command line: what follows the program name is kept whole as the tail
// that setup programs receive, and a -s or /s switch in it selects silent
// mode.
#include "run/sfx_run.h"
#include "support/text.h"

void ParseCommandText(const char* commandLine, char* tail, int* silentMode, bool* silentFromCommandLine) {
  tail[0] = 0;
  const char* p = commandLine;
  if (*p == '"') {
    p = FindCharMB(p + 1, '"');
    // A quoted program path without its closing quote: no tail, no switch.
    if (p == nullptr) return;
  }
  while (*p != 0 && *p != ' ' && *p != '/') p = NextChar(p);
  CopyTextBounded(tail, p, NAME_SIZE);

  int quotes = 0;
  for (size_t i = 0; tail[i] != 0; i++) {
    char c = tail[i];
    if (c == '"') quotes++;
    bool switchStart = (quotes & 1) == 0 && (c == '/' || (c == '-' && (i == 0 || tail[i - 1] == ' ')));
    if (switchStart && (tail[i + 1] == 's' || tail[i + 1] == 'S') && (tail[i + 2] == 0 || tail[i + 2] == ' ')) {
      *silentMode = 1;
      *silentFromCommandLine = true;
      break;
    }
  }

  const char* q = tail;
  while (*q == ' ') q++;
  if (*q == 0) tail[0] = 0;
}

void ParseCommandLine() {
  ParseCommandText(GetCommandLineA(), sfxRun.commandTail, &sfxRun.silentMode, &sfxRun.silentFromCommandLine);
}
