// The console back end of the reporting boundary, used by quv: ordinary lines
// on stdout, error lines on stderr, a progress bar on stderr when it is a
// terminal, prompts on the terminal, or answers from the command line when
// stdin is not one.
#pragma once

#include "support/types.h"

struct ConsoleSettings {
  bool replaceAll = false;   // -y: replace existing files, answer yes
  bool keepExisting = false;  // -n: keep existing files
  bool quiet = false;         // no "Extracting" lines
  bool testing = false;       // quv t: "Testing" instead of "Extracting"
  char password[PASSWORD_SIZE] = {};
  bool passwordGiven = false;
};

extern ConsoleSettings console;

// Ctrl-C and termination stop the run at its next check (exit code 255;
// unfinished outputs are deleted on the way out).
void InstallConsoleSignalHandlers();
// True when the user asked the run to stop.
bool ConsoleCancelled();
// Ends a progress bar line before other output.
void ClearProgressLine();
