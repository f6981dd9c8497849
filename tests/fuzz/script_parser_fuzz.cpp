// Arbitrary bytes as an installation script (the archive comment): every
// line through the reader, the field split, the command lookup and the rules
// of the commands that take no system call, each into buffers of their
// stated sizes.
#include <string.h>

#include <string>

#include "run/script_parser.h"
#include "support/memory.h"
#include "support/text.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  BuildCharSet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  static ScriptLine line;
  static char out[NAME_SIZE], question[SCRIPT_VALUE_SIZE], title[SCRIPT_VALUE_SIZE], small[16];
  int silent = 0;
  bool overwriteAll = false, skipExisting = false;
  for (const char* p = text.c_str(); (p = ReadScriptLine(p, &line)) != nullptr;) {
    SplitValueFields(&line);
    int command = FindScriptCommand(line.name);
    ResolveDestination(line.value, (size & 1) != 0 ? "C:\\Program Files" : nullptr, out);
    SavedPathValueName(line.value, small, sizeof(small));
    SavedPathValueName(line.value, out, NAME_SIZE);
    silent = SilentModeAfter(silent, line.value);
    ApplyOverwriteValue(line.value, &overwriteAll, &skipExisting);
    TempModeQuestion(&line, question, title);
    Unescape(line.value);
    if (command == CMD_TEXT || command == CMD_LICENSE) {
      char* block = ReadTextBlock(p);
      if (strlen(block) >= TEXT_BLOCK_SIZE) __builtin_trap();
      HeapRelease(block);
    }
  }
  // The block reader on its own, from the first line.
  char* block = ReadTextBlock(text.c_str());
  HeapRelease(block);
  return 0;
}
