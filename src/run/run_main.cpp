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
#include "run/sfx_run.h"
#include "run/sfx_script.h"
#include "support/memory.h"
#include "support/path.h"
#include "support/text.h"
#include "ui/report.h"
#include "ui/win32/message_table.h"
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

SfxRun sfxRun;

void RunMain() {
  RestrictLibrarySearch();
  ErrorReporter::Install(&BACK_END_REPORT);
  BuildCharSet();
  ParseCommandLine();

  DWORD length = GetModuleFileNameA(nullptr, sfxRun.modulePath, NAME_SIZE);
  if (length >= NAME_SIZE) length = NAME_SIZE - 1;
  sfxRun.modulePath[length] = 0;
  SetEnvironmentVariableA("sfxname", sfxRun.modulePath);

  sfxRun.instance = GetModuleHandleA(nullptr);
  sfxRun.windowIcon = LoadIconA(sfxRun.instance, MAKEINTRESOURCEA(100));
  sfxRun.dialogBitmap = LoadBitmapA(sfxRun.instance, MAKEINTRESOURCEA(101));

  // riched20 first: riched32 imports it, and its name is then resolved to the
  // copy already loaded from the system folder.
  sfxRun.richEditModules[1] = LoadSystemLibrary("riched20.dll");
  sfxRun.richEditModules[0] = LoadSystemLibrary("riched32.dll");
  InitializeControls();
  if (FAILED(SHGetMalloc(&sfxRun.shellAllocator))) sfxRun.shellAllocator = nullptr;

  LoadMessageTable(sfxRun.modulePath);

  // Without a dialog (no desktop to show it on) nothing was extracted: that
  // must not end as a success, and no setup program may run.
  if (DialogBoxParamA(sfxRun.instance, "STARTDLG", nullptr, StartDialogProc, 0) == -1) {
    ErrorReporter::RecordExitCode(EXIT_WARNING);
    sfxRun.errorCount++;
  }

  sfxRun.dialog = nullptr;
  sfxRun.startViewer.window = nullptr;
  sfxRun.licenseViewer.window = nullptr;
  if (sfxRun.runState == RunState::Running && sfxRun.errorCount == 0)
    ApplyScript(nullptr, sfxRun.commentText, PhaseAfterDialog);

  sfxRun.startViewer.Release();
  sfxRun.licenseViewer.Release();
  for (HMODULE& module : sfxRun.richEditModules) {
    if (module != nullptr) FreeLibrary(module);
    module = nullptr;
  }
  if (sfxRun.shellAllocator != nullptr) sfxRun.shellAllocator->Release();
  sfxRun.shellAllocator = nullptr;

  if (sfxRun.tempMode) RemoveTempFolder();
  WipeBytes(sfxRun.password, sizeof(sfxRun.password));
  if (sfxRun.commentLength > 0) HeapRelease(sfxRun.commentText);
  sfxRun.commentText = nullptr;
  if (sfxRun.windowIcon != nullptr) DestroyIcon(sfxRun.windowIcon);
  if (sfxRun.dialogBitmap != nullptr) DeleteObject(sfxRun.dialogBitmap);

  if (ErrorReporter::ExitCode() == 0 && sfxRun.runState != RunState::Running)
    ErrorReporter::RecordExitCode(EXIT_USER_BREAK);
  sfxRun.runState = RunState::Closed;
  ExitProcess(static_cast<UINT>(ErrorReporter::ExitCode()));
}

// The process starts here, without a runtime library: nothing else runs first.
extern "C" void ModuleEntry() { RunMain(); }
