// The run of the module and the steps of its flow.
//
// The run owns only what the flow itself keeps: the module's path, the script
// it read and where the install steps stand. What the script decided lives in
// scriptSettings (run/sfx_script.h); what the user chose, what the run
// reports and the start dialog belong to the user interface below
// (ui/win32/). The run reads and moves them; the dialogs include nothing of
// the run and call back only through the steps they declare (InitializeRun,
// RunInstall, CancelRun, ReadLicenseText), which are defined here.
// There is one thread; the message pump of the long steps lets Cancel run
// nested inside Install, and runReport.runState is the only channel between
// them.
#pragma once

#include <windows.h>

#include "support/types.h"

// Zero at start, like every global of the module: no constructor runs.
struct SfxRun {
  char modulePath[NAME_SIZE];
  char* commentText;  // the script: the archive comment, NUL-terminated
  int commentLength;
  bool extracting;  // the install steps are running
  bool userFolder;  // the destination is not the script's own Path: the user typed or chose it
  bool fatalError;  // the fatal-error path has been taken
};
extern SfxRun sfxRun;

void ReadArchiveComment(const char* modulePath);
// Ends the run before anything is extracted: `message` in an error box over
// the start dialog, `exitCode` recorded, the dialog closed and no setup
// program started.
void StopRun(HWND dialog, const char* message, int exitCode);
