// The state of one run of the module and the steps of its flow.
//
// One process-wide record: the start dialog, the prompts, the message log and
// the script all read and write it. There is one thread; the message pump of
// the long steps lets Cancel run nested inside Install, and `runState` is the
// only channel between them.
#pragma once

#include <windows.h>

#include "support/types.h"
#include "ui/win32/html_viewer.h"

enum class RunState : int { Running = 0, Cancelled = 1, Closed = 2 };

// The moments at which the script is applied, in the order of a run:
// PhaseInit, PhaseDialog, PhaseLicense, PhaseAccepted, PhasePresetup,
// PhaseBeforeExtract, PhaseAfterExtract, PhaseAfterDialog.
enum ScriptPhase : int {
  PhaseDialog = 0,
  PhaseAccepted = 1,
  PhaseBeforeExtract = 2,
  PhaseLicense = 3,
  PhaseAfterDialog = 4,
  PhasePresetup = 5,
  PhaseAfterExtract = 6,
  PhaseInit = 7,
};

struct SfxRun {
  char modulePath[NAME_SIZE];
  char commandTail[NAME_SIZE];
  int silentMode;  // 0 none, 1 hidden, 2 automatic start, other digits as 2 but box enabled
  bool silentFromCommandLine;
  HINSTANCE instance;
  HICON windowIcon;
  HBITMAP dialogBitmap;
  char* commentText;  // the script: the archive comment, NUL-terminated
  int commentLength;
  char* displayText;
  char* licenseText;
  char scriptDestination[NAME_SIZE];
  bool savePath;
  bool tempMode;
  bool keepTempFolder;
  bool overwriteAll;
  bool skipExisting;
  HWND dialog;      // the start dialog while it exists
  HWND errorOwner;  // owner of the error message boxes
  RunState runState;
  int errorCount;  // error lines written to the log
  bool closeMode;  // Install has become Close
  bool extracting;
  bool fatalError;
  bool logStarted;  // the log has replaced the text view
  char password[PASSWORD_SIZE];
  HtmlViewer startViewer;
  HtmlViewer licenseViewer;
  HMODULE richEditModules[2];
  IMalloc* shellAllocator;
};

// Zero at start, like every global of the module: no constructor runs.
extern SfxRun sfxRun;

[[noreturn]] void RunMain();
void ParseCommandLine();
void InitializeRun(HWND dialog);
void RunInstall(HWND dialog);
void CancelRun(HWND dialog);
void ReadArchiveComment(const char* modulePath);
