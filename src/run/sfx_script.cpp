// The script commands.
//
// No command is carried out yet: a script is read (it decides whether the
// default text and the licence dialog appear) but its lines have no effect,
// so a run behaves as with a comment of plain prose. The run flow calls these
// entry points at every phase already, so the commands plug in here.
#include "run/sfx_script.h"

void ApplyScript(HWND, const char*, ScriptPhase) {}

void SaveDestination(const char*) {}

void RemoveTempFolder() {}
