// The command line of the module: what follows the program name is kept
// whole as the tail that setup programs receive, and a -s or /s switch in it
// selects silent mode. No system call here, so that tests can run it.
#pragma once

#include "support/text.h"

// Parses a whole command line (the program name first). `tail` has NAME_SIZE
// bytes; the switch sets *silentMode to 1 and *silentFromCommandLine.
inline void ParseCommandText(const char* commandLine, char* tail, int* silentMode, bool* silentFromCommandLine) {
  tail[0] = 0;
  const char* p = commandLine;
  if (*p == '"') {
    p = FindCharMB(p + 1, '"');
    // A quoted program path without its closing quote: no tail, no switch.
    if (p == nullptr) return;
  }
  while (*p != 0 && *p != ' ' && *p != '/') p = NextChar(p);
  // What does not fit is dropped: the tail is only handed on.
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
