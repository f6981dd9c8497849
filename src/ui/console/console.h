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
// Why a password of `length` bytes cannot be used as given, or null when it
// can. Every byte takes part in the key, through the UTF-16 form of the text:
// a password longer than 127 bytes, or one that is not UTF-8 (the encoding
// quv takes for the ANSI code page), would reach the key only in part.
const char* PasswordProblem(const char* password, size_t length);
constexpr const char* PASSWORD_TOO_LONG = "the password is longer than 127 bytes";
constexpr const char* PASSWORD_NOT_UTF8 = "the password is not valid UTF-8";
// Marks the process non-dumpable for the rest of its run, as soon as it
// holds a password: no core dump then holds the password or its keys, and
// other processes of the user cannot read its memory.
void GuardPasswordMemory();
// Reads a password from the terminal without echo into `password`
// (PASSWORD_SIZE bytes); false when stdin is no terminal or the answer is
// empty. A password that PasswordProblem refuses ends the run with exit
// code 7; the rest of a long line is read and dropped on the way.
bool ReadPassword(const char* prompt, char* password);
// Ends a progress bar line before other output, and prints a pending
// "Extracting" line.
void ClearProgressLine();
// Draws the bar at 100% and ends its line, when one was shown.
void FinishProgress();
// The stream for ordinary lines: stdout, or stderr with -so.
FILE* ConsoleOut();
