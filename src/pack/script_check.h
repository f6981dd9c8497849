// Checks an installation script before it goes into an installer. The module
// never complains about its script: a misspelt command, a block that is never
// closed or a folder Windows cannot make simply does nothing, or the wrong
// thing, on the user's machine. This finds those with their line numbers.
#pragma once

#include <string>
#include <vector>

struct ScriptFinding {
  int line;          // 1-based; 0 for the script as a whole
  std::string text;  // what is wrong and what the module will do instead
};

// `files`: the stored paths of the files the installer holds ('/' or '\\'
// separated), where a Setup or Presetup may name its program.
std::vector<ScriptFinding> CheckScript(const std::string& script, const std::vector<std::string>& files);
