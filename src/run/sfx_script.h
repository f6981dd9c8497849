// The installation script in the archive comment and the actions it asks for.
#pragma once

#include <windows.h>

#include "support/types.h"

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

// What the script decided, with what the command line brings to it: the
// silent switch and the tail that setup programs get. The script's commands
// write it; the run flow reads it. Zero at start, like every global of the
// module: no constructor runs.
struct ScriptSettings {
  char commandTail[NAME_SIZE];  // appended to every Setup and Presetup command
  int silentMode;  // 0 none, 1 hidden, 2 automatic start, other digits as 2 but box enabled
  bool silentFromCommandLine;
  char* displayText;  // heap text of the Text commands
  char* licenseText;  // heap text of the License command's block
  char scriptDestination[NAME_SIZE];  // the folder of the last Path command
  bool savePath;
  bool tempMode;
};
extern ScriptSettings scriptSettings;

// Silent mode 1: the run shows no window of its own unless an error keeps it
// open, so nobody is expected to watch it.
inline bool IsSilentRun() { return scriptSettings.silentMode == 1; }

// Runs the commands of `text` that act in `phase`. `window` is the start
// dialog, the licence dialog in PhaseLicense, or null in PhaseAfterDialog.
void ApplyScript(HWND window, const char* text, ScriptPhase phase);
