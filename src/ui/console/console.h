// The console back end of the reporting boundary, used by quv: ordinary lines
// on stdout, error lines on stderr, a progress bar on stderr when it is a
// terminal, prompts on the terminal, or answers from the command line when
// stdin is not one. Every name and comment it prints is made terminal-safe.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include "support/types.h"

struct ConsoleSettings {
  bool replaceAll = false;    // -y: replace existing files, answer yes
  bool keepExisting = false;  // -n: keep existing files
  int quiet = 0;              // 1: no per-file lines; 2: no progress bar either
  bool testing = false;       // quv t: "Testing" instead of "Extracting"
  bool linesToStderr = false;  // -so: stdout carries the data
  char password[PASSWORD_SIZE] = {};
  bool passwordGiven = false;
};

extern ConsoleSettings console;

// What the run reported, for the summary.
struct ConsoleCounts {
  uint64_t skipped = 0;  // existing files kept
  uint64_t errors = 0;   // error lines and errors counted without a line
};
extern ConsoleCounts consoleCounts;

// Ctrl-C and termination stop the run at its next check (exit code 255;
// unfinished outputs are deleted on the way out).
void InstallConsoleSignalHandlers();
// True when the user asked the run to stop.
bool ConsoleCancelled();
// Reads a password from the terminal without echo; false when stdin is no
// terminal or the answer is empty.
bool ReadPassword(const char* prompt, char* password);
// Ends a progress bar line before other output, and prints a pending
// "Extracting" line.
void ClearProgressLine();
// Draws the bar at 100% and ends its line, when one was shown.
void FinishProgress();
// The stream for ordinary lines: stdout, or stderr with -so.
FILE* ConsoleOut();
