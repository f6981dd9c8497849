// The script commands and the phases they act in.
//
// Every call walks the whole script from its first line and carries out the
// commands of its phase, in script order; there is no parsed form kept
// between calls. The lines of a Text or License block are walked like any
// other line, so a block line that names a command also acts.
#include "run/sfx_script.h"

#include "run/post_actions.h"
#include "run/script_parser.h"
#include "support/memory.h"
#include "support/text.h"

namespace {

constexpr int ID_DESTINATION = 101;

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
  if (!sfxRun.savePath) return;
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
  CopyText(sfxRun.scriptDestination, destination);
  ReadSavedPath(destination);
  SetDlgItemTextA(dialog, ID_DESTINATION, destination);
  SendDlgItemMessageA(dialog, ID_DESTINATION, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(sfxRun.scriptDestination));
  if (TextsEqual(destination, sfxRun.scriptDestination) != 0)
    SendDlgItemMessageA(dialog, ID_DESTINATION, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(destination));
}

// Appends a text to displayText, joined to an earlier one by "<br>".
void AppendDisplayText(const char* text) {
  size_t old = sfxRun.displayText != nullptr ? TextLength(sfxRun.displayText) : 0;
  size_t length = old + (old > 0 ? 4 : 0) + TextLength(text) + 1;
  char* joined = static_cast<char*>(HeapResize(sfxRun.displayText, length));
  if (joined == nullptr) ReportOutOfMemory();
  joined[old] = 0;
  if (old > 0) AppendText(joined, "<br>");
  AppendText(joined, text);
  sfxRun.displayText = joined;
}

void AskTempModeQuestion(HWND dialog, const ScriptLine* line) {
  char* question = static_cast<char*>(HeapAllocateOrExit(2 * SCRIPT_VALUE_SIZE));
  char* title = question + SCRIPT_VALUE_SIZE;
  TempModeQuestion(line, question, title);
  if (MessageBoxA(dialog, question, title, MB_YESNO | MB_ICONQUESTION) != IDYES) {
    sfxRun.keepTempFolder = true;
    sfxRun.runState = RunState::Cancelled;
    EndDialog(dialog, 1);
  }
  HeapRelease(question);
}

// Carries out one command if it acts in `phase`. `next` is the position after
// the command's line, where a block begins.
void RunCommand(HWND window, int command, const ScriptLine* line, const char* next, ScriptPhase phase) {
  switch (command) {
    case CMD_DELETE:
      if (phase == PhaseBeforeExtract) DeleteMatching(line->value);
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
      sfxRun.silentMode = SilentModeAfter(sfxRun.silentMode, line->value);
      break;
    case CMD_OVERWRITE:
      ApplyOverwriteValue(line->value, &sfxRun.overwriteAll, &sfxRun.skipExisting);
      break;
    case CMD_SETUP:
      if (phase == PhaseAfterDialog) RunProgram(line->value, false);
      break;
    case CMD_TEMP_MODE:
      if (phase == PhaseInit) {
        if (sfxRun.silentMode == 0) sfxRun.silentMode = 2;
        sfxRun.tempMode = true;
      } else if (phase == PhaseAccepted) {
        ChooseTempFolder(window);
        if (line->value[0] != 0 && !sfxRun.silentFromCommandLine) AskTempModeQuestion(window, line);
      }
      break;
    case CMD_LICENSE:
      if (phase == PhaseLicense) {
        if (line->value[0] != 0) SetWindowTextA(window, line->value);
        HeapRelease(sfxRun.licenseText);
        sfxRun.licenseText = ReadTextBlock(next);
      }
      break;
    case CMD_PRESETUP:
      if (phase == PhasePresetup) RunProgram(line->value, true);
      break;
    case CMD_SHORTCUT:
      if (phase == PhaseAfterExtract) CreateShortcut(line->fields);
      break;
    case CMD_SAVE_PATH:
      if (phase == PhaseInit) sfxRun.savePath = true;
      break;
    default:  // ExtSign and lines that name no command
      break;
  }
}

}  // namespace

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
