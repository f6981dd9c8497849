// Process entry and the run from start to ExitProcess.
//
// The module is a downloaded installer: it is often started from a folder
// full of other downloads. Every library it loads at run time therefore comes
// from the system folder by its full path, and the default search for later
// loads is narrowed to the system folder where the system offers that, so
// that a planted "riched20.dll" beside the installer is never loaded.
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include "archive/error_reporter.h"
#include "run/command_tail.h"
#include "run/post_actions.h"
#include "run/sfx_run.h"
#include "run/sfx_script.h"
#include "support/memory.h"
#include "support/path.h"
#include "support/text.h"
#include "ui/report.h"
#include "ui/win32/dialog_ids.h"
#include "ui/win32/message_log.h"
#include "ui/win32/message_table.h"
#include "ui/win32/prompt_dialogs.h"
#include "ui/win32/start_dialog.h"

namespace {

// LOAD_LIBRARY_SEARCH_SYSTEM32, for systems whose headers predate it.
constexpr DWORD SEARCH_SYSTEM32 = 0x00000800;

void RestrictLibrarySearch() {
  using SetDirectories = BOOL(WINAPI*)(DWORD);
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  if (kernel == nullptr) return;
  auto set = reinterpret_cast<SetDirectories>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
  if (set != nullptr) set(SEARCH_SYSTEM32);
}

// Loads a library of the system folder by its full path; its own imports are
// then looked for beside it first.
HMODULE LoadSystemLibrary(const char* name) {
  char path[NAME_SIZE];
  UINT length = GetSystemDirectoryA(path, NAME_SIZE);
  if (length == 0 || length >= NAME_SIZE) return nullptr;
  EnsureTrailingBackslash(path, NAME_SIZE);
  AppendTextBounded(path, name, NAME_SIZE);
  return LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

void InitializeControls() {
  InitCommonControls();
  // The library is imported already (and the manifest picked its version), so
  // the loaded copy is used rather than one found by a search.
  HMODULE controls = GetModuleHandleA("COMCTL32.DLL");
  if (controls == nullptr) return;
  using InitEx = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
  auto init = reinterpret_cast<InitEx>(reinterpret_cast<void*>(GetProcAddress(controls, "InitCommonControlsEx")));
  if (init == nullptr) return;
  INITCOMMONCONTROLSEX classes;
  classes.dwSize = sizeof(classes);
  classes.dwICC = 0x7FF;
  init(&classes);
}

}  // namespace

[[noreturn]] void RunMain() {
  RestrictLibrarySearch();
  ErrorReporter::Install(&BACK_END_REPORT);
  BuildCharSet();
  ParseCommandText(GetCommandLineA(), scriptSettings.commandTail, &scriptSettings.silentMode,
                   &scriptSettings.silentFromCommandLine);

  DWORD length = GetModuleFileNameA(nullptr, sfxRun.modulePath, NAME_SIZE);
  if (length >= NAME_SIZE) length = NAME_SIZE - 1;
  sfxRun.modulePath[length] = 0;
  SetEnvironmentVariableA("sfxname", sfxRun.modulePath);

  HINSTANCE instance = GetModuleHandleA(nullptr);
  startDialog.instance = instance;
  startDialog.icon = LoadIconA(instance, MAKEINTRESOURCEA(ICON_MODULE));
  startDialog.bitmap = LoadBitmapA(instance, MAKEINTRESOURCEA(BITMAP_DIALOG));

  // riched20 first: riched32 imports it, and its name is then resolved to the
  // copy already loaded from the system folder. Both stay loaded until the end.
  HMODULE richEditModules[2];
  richEditModules[1] = LoadSystemLibrary("riched20.dll");
  richEditModules[0] = LoadSystemLibrary("riched32.dll");
  InitializeControls();
  IMalloc* shellAllocator = nullptr;
  if (FAILED(SHGetMalloc(&shellAllocator))) shellAllocator = nullptr;

  LoadMessageTable(sfxRun.modulePath);

  // Without a dialog (no desktop to show it on) nothing was extracted: that
  // must not end as a success, and no setup program may run.
  if (DialogBoxParamA(instance, "STARTDLG", nullptr, StartDialogProc, 0) == -1) {
    ErrorReporter::RecordExitCode(EXIT_WARNING);
    runReport.errorCount++;
  }
  // The windows are gone with the dialog.
  startDialog.window = nullptr;
  startDialog.viewer.window = nullptr;

  if (runReport.runState == RunState::Running && runReport.errorCount == 0)
    ApplyScript(nullptr, sfxRun.commentText, PhaseAfterDialog);

  startDialog.viewer.Release();
  ReleaseLicenseViewer();
  for (HMODULE module : richEditModules)
    if (module != nullptr) FreeLibrary(module);
  if (shellAllocator != nullptr) shellAllocator->Release();

  if (scriptSettings.tempMode) RemoveTempFolder();
  WipeBytes(userChoices.password, sizeof(userChoices.password));
  if (sfxRun.commentLength > 0) HeapRelease(sfxRun.commentText);
  sfxRun.commentText = nullptr;
  if (startDialog.icon != nullptr) DestroyIcon(startDialog.icon);
  if (startDialog.bitmap != nullptr) DeleteObject(startDialog.bitmap);

  if (ErrorReporter::ExitCode() == 0 && runReport.runState != RunState::Running)
    ErrorReporter::RecordExitCode(EXIT_USER_BREAK);
  runReport.runState = RunState::Closed;
  ExitProcess(static_cast<UINT>(ErrorReporter::ExitCode()));
}

// The process starts here, without a runtime library: nothing else runs first.
extern "C" void ModuleEntry() { RunMain(); }
