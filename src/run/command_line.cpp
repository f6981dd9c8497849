// The module's own command line.
#include "run/command_tail.h"
#include "run/sfx_run.h"

void ParseCommandLine() {
  ParseCommandText(GetCommandLineA(), sfxRun.commandTail, &sfxRun.silentMode, &sfxRun.silentFromCommandLine);
}
