// The script commands and the phases they act in.
//
// Every call walks the whole script from its first line and carries out the
// commands of its phase, in script order; there is no parsed form kept
// between calls. The lines of a Text or License block are walked like any
// other line, so a block line that names a command also acts.
#include "run/sfx_script.h"

#include "run/post_actions.h"
#include "run/script_parser.h"
#include "run/sfx_run.h"
#include "support/memory.h"
#include "support/text.h"
#include "ui/win32/dialog_ids.h"
#include "ui/win32/message_log.h"
#include "ui/win32/prompt_dialogs.h"

namespace {

// Reads a string value of an open key into `out` (NAME_SIZE bytes); false when
// there is none. Registry strings need not be terminated.
bool ReadStringValue(HKEY key, const char* name, char* out) {
  DWORD type = 0;
  DWORD size = NAME_SIZE - 1;
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(out), &size) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ)) {
    out[0] = 0;
    return false;
  }
  out[size < NAME_SIZE ? size : NAME_SIZE - 1] = 0;
  return true;
}

void ReadProgramFilesDir(char* out) {
  out[0] = 0;
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", 0, KEY_QUERY_VALUE,
                    &key) != ERROR_SUCCESS)
    return;
  ReadStringValue(key, "ProgramFilesDir", out);
  RegCloseKey(key);
}

// The destination remembered by an earlier run for the same Path value.
void ReadSavedPath(char* destination) {
  if (!scriptSettings.savePath) return;
  HKEY key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, SAVED_PATHS_KEY, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return;
  char name[NAME_SIZE];
  SavedPathValueName(destination, name, sizeof(name));
  char saved[NAME_SIZE];
  if (ReadStringValue(key, name, saved)) CopyText(destination, saved);
  RegCloseKey(key);
}

void ApplyPath(HWND dialog, const char* value) {
  char programFiles[NAME_SIZE];
  ReadProgramFilesDir(programFiles);
  char destination[NAME_SIZE];
  ResolveDestination(value, programFiles, destination);
  CopyText(scriptSettings.scriptDestination, destination);
  ReadSavedPath(destination);
  SetDlgItemTextA(dialog, START_DESTINATION, destination);
  SendDlgItemMessageA(dialog, START_DESTINATION, CB_ADDSTRING, 0,
                      reinterpret_cast<LPARAM>(scriptSettings.scriptDestination));
  if (TextsEqual(destination, scriptSettings.scriptDestination) != 0)
    SendDlgItemMessageA(dialog, START_DESTINATION, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(destination));
}

// Appends a text to displayText, joined to an earlier one by "<br>".
void AppendDisplayText(const char* text) {
  size_t old = scriptSettings.displayText != nullptr ? TextLength(scriptSettings.displayText) : 0;
  size_t length = old + (old > 0 ? 4 : 0) + TextLength(text) + 1;
  char* joined = static_cast<char*>(HeapResize(scriptSettings.displayText, length));
  if (joined == nullptr) ReportOutOfMemory();
  joined[old] = 0;
  if (old > 0) AppendText(joined, "<br>");
  AppendText(joined, text);
  scriptSettings.displayText = joined;
}

void AskTempModeQuestion(HWND dialog, const ScriptLine* line) {
  char* question = static_cast<char*>(HeapAllocateOrExit(2 * SCRIPT_VALUE_SIZE));
  char* title = question + SCRIPT_VALUE_SIZE;
  TempModeQuestion(line, question, title);
  if (MessageBoxA(dialog, question, title, MB_YESNO | MB_ICONQUESTION) != IDYES) {
    runReport.runState = RunState::Cancelled;
    EndDialog(dialog, 1);
  }
  HeapRelease(question);
}

// Carries out one command if it acts in `phase`. `next` is the position after
// the command's line, where a block begins.
void RunCommand(HWND window, int command, const ScriptLine* line, const char* next, ScriptPhase phase) {
  switch (command) {
    case CMD_DELETE:
      // A wildcard may empty a folder the user typed or chose: unless the
      // command line or the script made the run silent, the user is asked.
      if (phase == PhaseBeforeExtract)
        DeleteMatching(line->value, sfxRun.userFolder && scriptSettings.silentMode == 0);
      break;
    case CMD_TEXT:
      if (phase == PhaseDialog) {
        if (line->hasValue) {
          AppendDisplayText(line->value);
        } else {
          char* block = ReadTextBlock(next);
          AppendDisplayText(block);
          HeapRelease(block);
        }
      }
      break;
    case CMD_TITLE:
      if (phase == PhaseDialog) SetWindowTextA(window, line->value);
      break;
    case CMD_PATH:
      if (phase == PhaseDialog) ApplyPath(window, line->value);
      break;
    case CMD_SILENT:
      scriptSettings.silentMode = SilentModeAfter(scriptSettings.silentMode, line->value);
      break;
    case CMD_OVERWRITE:
      ApplyOverwriteValue(line->value, &userChoices.overwriteAll, &userChoices.skipExisting);
      break;
    case CMD_SETUP:
      if (phase == PhaseAfterDialog)
        RunProgram(line->value, scriptSettings.commandTail, false, scriptSettings.tempMode, IsSilentRun());
      break;
    case CMD_TEMP_MODE:
      if (phase == PhaseInit) {
        if (scriptSettings.silentMode == 0) scriptSettings.silentMode = 2;
        scriptSettings.tempMode = true;
      } else if (phase == PhaseAccepted && runReport.runState == RunState::Running) {
        // The folder is made here, before the question: the name shown is
        // one that nobody else holds.
        if (ChooseTempFolder(window) && line->value[0] != 0 && !scriptSettings.silentFromCommandLine)
          AskTempModeQuestion(window, line);
      }
      break;
    case CMD_LICENSE:
      if (phase == PhaseLicense) {
        if (line->value[0] != 0) SetWindowTextA(window, line->value);
        HeapRelease(scriptSettings.licenseText);
        scriptSettings.licenseText = ReadTextBlock(next);
      }
      break;
    case CMD_PRESETUP:
      if (phase == PhasePresetup)
        RunProgram(line->value, scriptSettings.commandTail, true, scriptSettings.tempMode, IsSilentRun());
      break;
    case CMD_SHORTCUT:
      if (phase == PhaseAfterExtract) CreateShortcut(line->fields);
      break;
    case CMD_SAVE_PATH:
      if (phase == PhaseInit) scriptSettings.savePath = true;
      break;
    default:  // ExtSign and lines that name no command
      break;
  }
}

}  // namespace

ZERO_FILLED ScriptSettings scriptSettings;

void ApplyScript(HWND window, const char* text, ScriptPhase phase) {
  if (text == nullptr) return;
  // About 32 KB: kept off the stack of the dialog procedure that calls this.
  ScriptLine* line = static_cast<ScriptLine*>(HeapAllocateOrExit(sizeof(ScriptLine)));
  const char* next = text;
  while ((next = ReadScriptLine(next, line)) != nullptr) {
    SplitValueFields(line);
    RunCommand(window, FindScriptCommand(line->name), line, next, phase);
  }
  HeapRelease(line);
}
