// The steps of a run inside the start dialog: initialisation, Install,
// Cancel, the fatal-error path, and the message pump of the long steps.
#include "run/sfx_run.h"

#include "archive/archive_reader.h"
#include "archive/error_reporter.h"
#include "crypt/crc32.h"
#include "extract/extractor.h"
#include "extract/sub_block_data.h"
#include "run/action_rules.h"
#include "run/post_actions.h"
#include "run/sfx_script.h"
#include "support/file_system.h"
#include "support/memory.h"
#include "support/text.h"
#include "ui/report.h"
#include "support/strings.h"
#include "ui/win32/dialog_ids.h"
#include "ui/win32/message_log.h"
#include "ui/win32/prompt_dialogs.h"
#include "ui/win32/start_dialog.h"

namespace {

void ShowDefaultText(HWND dialog) {
  // Six strings of at most 255 characters, each after a space.
  char text[6 * 256 + 16];
  text[0] = 0;
  for (int id = STR_DEFAULT_TEXT_1; id <= STR_DEFAULT_TEXT_6; id++) {
    AppendTextBounded(text, " ", sizeof(text));
    AppendTextBounded(text, LoadText(id), sizeof(text));
  }
  if (scriptSettings.silentMode == 0)
    startDialog.viewer.ShowText(startDialog.instance, GetDlgItem(dialog, START_TEXT), text);
}

// The next thing the user does is close. With the focus on the log instead,
// the dialog would select the whole log whenever it is activated again.
void FocusClose(HWND dialog) {
  SendMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dialog, IDOK)), TRUE);
}

void ShowClosingMessage(HWND dialog) {
  startDialog.closeMode = true;
  SetDlgItemTextA(dialog, IDOK, LoadText(STR_CLOSE));
  FocusClose(dialog);
  int id = STR_ERRORS_ENCOUNTERED;
  if (ErrorReporter::ExitCode() == EXIT_CREATE) id = STR_FILES_NOT_CREATED;
  if (ErrorReporter::ExitCode() == EXIT_CRC) id = STR_FILES_CORRUPT;
  // LoadText's ring outlives the two calls.
  const char* text = LoadText(id);
  MessageBoxA(dialog, text, LoadText(STR_ERROR), MB_ICONEXCLAMATION);
}

}  // namespace

ZERO_FILLED SfxRun sfxRun;

void ReadArchiveComment(const char* modulePath) {
  ErrorReporter::Reset();
  Crc32::BuildTable();
  ArchiveReader reader;
  Array<uint8_t> comment;
  if (reader.OpenArchive(modulePath, nullptr) && ReadComment(reader, comment) && comment.Size() > 0) {
    char* text = static_cast<char*>(HeapAllocateOrExit(comment.Size() + 1));
    CopyBytes(text, comment.Data(), comment.Size());
    text[comment.Size()] = 0;
    sfxRun.commentText = text;
    sfxRun.commentLength = static_cast<int>(comment.Size());
  }
  reader.Close();
}

void StopRun(HWND dialog, const char* message, int exitCode) {
  ErrorReporter::RecordExitCode(exitCode);
  MessageBoxA(dialog, message, LoadText(STR_ERROR), MB_ICONEXCLAMATION);
  runReport.errorCount++;
  // The steps still to come in the dialog's initialisation start nothing.
  runReport.runState = RunState::Cancelled;
  EndDialog(dialog, 0);
}

void InitializeRun(HWND dialog) {
  runReport.logStarted = false;
  ReadArchiveComment(sfxRun.modulePath);
  if (sfxRun.commentLength > 0) ApplyScript(dialog, sfxRun.commentText, PhaseInit);
  if (!runReport.logStarted) ShowDefaultText(dialog);

  if (sfxRun.commentLength > 0) {
    ApplyScript(dialog, sfxRun.commentText, PhaseDialog);
    if (scriptSettings.displayText != nullptr && scriptSettings.silentMode == 0)
      startDialog.viewer.ShowText(startDialog.instance, GetDlgItem(dialog, START_TEXT), scriptSettings.displayText);
    HeapRelease(scriptSettings.displayText);
    scriptSettings.displayText = nullptr;
    if (scriptSettings.silentMode != 1 && RunLicenseDialog(dialog) == 0) {
      runReport.runState = RunState::Cancelled;
      EndDialog(dialog, 1);
      return;
    }
    ApplyScript(dialog, sfxRun.commentText, PhaseAccepted);
  }

  if (scriptSettings.silentMode == 2) EnableControl(dialog, START_DESTINATION, false);
  if (scriptSettings.tempMode) {
    EnableControl(dialog, START_BROWSE, false);
    EnableControl(dialog, START_DESTINATION, false);
  }
  if (scriptSettings.silentMode != 0 && runReport.runState == RunState::Running) {
    if (scriptSettings.silentMode == 1)
      SendMessageA(dialog, WM_COMMAND, IDOK, 0);
    else
      PostMessageA(dialog, WM_COMMAND, IDOK, 0);
  }
  if (sfxRun.fatalError) SetDlgItemTextA(dialog, IDOK, LoadText(STR_CLOSE));
}

char* ReadLicenseText(HWND dialog) {
  ApplyScript(dialog, sfxRun.commentText, PhaseLicense);
  char* text = scriptSettings.licenseText;
  scriptSettings.licenseText = nullptr;
  return text;
}

void RunInstall(HWND dialog) {
  char destination[NAME_SIZE];
  GetDlgItemTextA(dialog, START_DESTINATION, destination, NAME_SIZE);
  if (startDialog.closeMode) {
    if (sfxRun.fatalError) runReport.runState = RunState::Closed;
    EndDialog(dialog, 1);
    return;
  }
  // Error lines of setup programs that could not be started.
  int programErrors = 0;
  if (sfxRun.fatalError) {
    runReport.runState = RunState::Closed;
  } else {
    HWND text = GetDlgItem(dialog, START_TEXT);
    if (runReport.errorCount == 0) SetWindowTextA(text, "");
    SetFocus(text);

    MakePath(destination, nullptr, false);
    if (!SetCurrentDirectoryA(destination)) {
      char message[NAME_SIZE + 300];
      FormatText(message, sizeof(message), "\"%s\"\n%s", destination, LoadText(STR_FOLDER_NOT_ACCESSIBLE));
      StopRun(dialog, message, EXIT_WARNING);
      return;
    }

    if (scriptSettings.savePath) SaveDestination(scriptSettings.scriptDestination, destination);
    // In TempMode the destination is the folder the run made (and the box
    // was disabled).
    sfxRun.userFolder =
        !scriptSettings.tempMode && !SameFolderName(destination, scriptSettings.scriptDestination);
    sfxRun.extracting = true;
    EnableControl(dialog, START_BROWSE, false);
    EnableControl(dialog, START_DESTINATION, false);
    EnableControl(dialog, IDOK, false);
    int before = runReport.errorCount;
    ApplyScript(dialog, sfxRun.commentText, PhasePresetup);
    programErrors = runReport.errorCount - before;
    ApplyScript(dialog, sfxRun.commentText, PhaseBeforeExtract);
    // The extraction starts its exit code afresh; what the steps before it
    // recorded (a Presetup that did not start) still counts.
    int earlier = ErrorReporter::ExitCode();
    StartExtraction(sfxRun.modulePath);
    if (earlier != 0) ErrorReporter::RecordExitCode(earlier);
    ApplyScript(dialog, sfxRun.commentText, PhaseAfterExtract);
    EnableControl(dialog, IDOK, true);
    sfxRun.extracting = false;
  }
  // A silent run whose only errors are setup programs that did not start
  // ends here: its exit code tells, and no Close waits for anybody. The
  // errors still keep the Setup commands from running.
  if (runReport.errorCount > 0 && !(IsSilentRun() && runReport.errorCount == programErrors)) {
    ShowClosingMessage(dialog);
    return;
  }
  EndDialog(dialog, 1);
}

void CancelRun(HWND dialog) {
  if (sfxRun.extracting) runReport.runState = RunState::Cancelled;
  if (!sfxRun.extracting || runReport.errorCount == 0) {
    runReport.runState = RunState::Closed;
    EndDialog(dialog, 0);
  }
}

void CloseAfterFatalError() {
  startDialog.closeMode = true;
  HWND dialog = startDialog.window;
  if (dialog != nullptr) SetDlgItemTextA(dialog, IDOK, LoadText(STR_CLOSE));
  sfxRun.extracting = false;
  sfxRun.fatalError = true;
  if (dialog != nullptr) {
    // Install was disabled while extracting; as Close it must work.
    EnableControl(dialog, IDOK, true);
    FocusClose(dialog);
    ShowWindow(dialog, SW_SHOWNORMAL);
    if (sfxRun.commentLength == 0 && !runReport.logStarted) SendMessageA(dialog, WM_COMMAND, IDOK, 0);
    // The user reads the log and presses Close or Cancel. Waiting for the next
    // message keeps the loop from spinning while nothing happens.
    while (runReport.runState != RunState::Closed) {
      MSG message;
      if (!PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE)) WaitMessage();
      PumpOneMessage();
    }
  }
  if (scriptSettings.tempMode) RemoveTempFolder();
}

void PumpOneMessage() {
  MSG message;
  if (PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE) && GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

void PollCancel() {
  static bool started = false;
  static DWORD startTick = 0;
  if (!started) {
    started = true;
    startTick = GetTickCount();
  }
  if (GetTickCount() - startTick > 100) {
    if (runReport.runState != RunState::Running) {
      ErrorReporter::RecordExitCode(EXIT_USER_BREAK);
      ErrorReporter::FatalExit(EXIT_USER_BREAK);
    }
    PumpOneMessage();
  }
}
