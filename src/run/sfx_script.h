// The installation script in the archive comment and the actions it asks for.
#pragma once

#include <windows.h>

#include "run/sfx_run.h"

// Runs the commands of `text` that act in `phase`. `window` is the start
// dialog, the licence dialog in PhaseLicense, or null in PhaseAfterDialog.
void ApplyScript(HWND window, const char* text, ScriptPhase phase);
// Remembers the destination for the next run when the script asks for it.
void SaveDestination(const char* destination);
// Deletes the temporary folder of TempMode at the end of the run.
void RemoveTempFolder();
