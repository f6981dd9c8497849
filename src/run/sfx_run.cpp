// The steps of a run inside the start dialog: initialisation, Install,
// Cancel, the fatal-error path, and the message pump of the long steps.
#include "run/sfx_run.h"

#include "archive/archive_reader.h"
#include "archive/error_reporter.h"
#include "crypt/crc32.h"
#include "extract/extractor.h"
#include "extract/sub_block_data.h"
#include "run/sfx_script.h"
#include "support/file_system.h"
#include "support/memory.h"
#include "support/text.h"
#include "ui/report.h"
#include "support/strings.h"
#include "ui/win32/prompt_dialogs.h"
#include "ui/win32/start_dialog.h"

namespace {

// Ids of the start dialog's controls.
constexpr int ID_INSTALL = 1;
constexpr int ID_DESTINATION = 101;
constexpr int ID_BROWSE = 102;
constexpr int ID_TEXT = 103;

void ShowDefaultText(HWND dialog) {
  // Six strings of at most 255 characters, each after a space.
  char text[6 * 256 + 16];
  text[0] = 0;
  for (int id = STR_DEFAULT_TEXT_1; id <= STR_DEFAULT_TEXT_6; id++) {
    AppendTextBounded(text, " ", sizeof(text));
    AppendTextBounded(text, LoadText(id), sizeof(text));
  }
  if (sfxRun.silentMode == 0) sfxRun.startViewer.ShowText(sfxRun.instance, GetDlgItem(dialog, ID_TEXT), text);
}

// The next thing the user does is close. With the focus on the log instead,
// the dialog would select the whole log whenever it is activated again.
void FocusClose(HWND dialog) {
  SendMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dialog, ID_INSTALL)), TRUE);
}

void ShowClosingMessage(HWND dialog) {
  sfxRun.closeMode = true;
  SetDlgItemTextA(dialog, ID_INSTALL, LoadText(STR_CLOSE));
  FocusClose(dialog);
  int id = STR_ERRORS_ENCOUNTERED;
  if (ErrorReporter::ExitCode() == EXIT_CREATE) id = STR_FILES_NOT_CREATED;
  if (ErrorReporter::ExitCode() == EXIT_CRC) id = STR_FILES_CORRUPT;
  // LoadText's ring outlives the two calls.
  const char* text = LoadText(id);
  MessageBoxA(dialog, text, LoadText(STR_ERROR), MB_ICONEXCLAMATION);
}

}  // namespace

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

void InitializeRun(HWND dialog) {
  sfxRun.logStarted = false;
  ReadArchiveComment(sfxRun.modulePath);
  if (sfxRun.commentLength > 0) ApplyScript(dialog, sfxRun.commentText, PhaseInit);
  if (!sfxRun.logStarted) ShowDefaultText(dialog);

  if (sfxRun.commentLength > 0) {
    ApplyScript(dialog, sfxRun.commentText, PhaseDialog);
    if (sfxRun.displayText != nullptr && sfxRun.silentMode == 0)
      sfxRun.startViewer.ShowText(sfxRun.instance, GetDlgItem(dialog, ID_TEXT), sfxRun.displayText);
    HeapRelease(sfxRun.displayText);
    sfxRun.displayText = nullptr;
    if (sfxRun.silentMode != 1 && RunLicenseDialog(dialog) == 0) {
      sfxRun.runState = RunState::Cancelled;
      EndDialog(dialog, 1);
      return;
    }
    ApplyScript(dialog, sfxRun.commentText, PhaseAccepted);
  }

  if (sfxRun.silentMode == 2) EnableControl(dialog, ID_DESTINATION, false);
  if (sfxRun.tempMode) {
    EnableControl(dialog, ID_BROWSE, false);
    EnableControl(dialog, ID_DESTINATION, false);
  }
  if (sfxRun.silentMode != 0 && sfxRun.runState == RunState::Running) {
    if (sfxRun.silentMode == 1)
      SendMessageA(dialog, WM_COMMAND, ID_INSTALL, 0);
    else
      PostMessageA(dialog, WM_COMMAND, ID_INSTALL, 0);
  }
  if (sfxRun.fatalError) SetDlgItemTextA(dialog, ID_INSTALL, LoadText(STR_CLOSE));
}

void RunInstall(HWND dialog) {
  char destination[NAME_SIZE];
  GetDlgItemTextA(dialog, ID_DESTINATION, destination, NAME_SIZE);
  if (sfxRun.closeMode) {
    if (sfxRun.fatalError) sfxRun.runState = RunState::Closed;
    EndDialog(dialog, 1);
    return;
  }
  if (sfxRun.fatalError) {
    sfxRun.runState = RunState::Closed;
  } else {
    HWND text = GetDlgItem(dialog, ID_TEXT);
    if (sfxRun.errorCount == 0) SetWindowTextA(text, "");
    SetFocus(text);

    MakePath(destination, nullptr, false);
    if (!SetCurrentDirectoryA(destination)) {
      char message[NAME_SIZE + 300];
      FormatText(message, sizeof(message), "\"%s\"\n%s", destination, LoadText(STR_FOLDER_NOT_ACCESSIBLE));
      ErrorReporter::RecordExitCode(EXIT_WARNING);
      MessageBoxA(dialog, message, LoadText(STR_ERROR), MB_ICONEXCLAMATION);
      sfxRun.errorCount++;
      EndDialog(dialog, 0);
      return;
    }

    SaveDestination(destination);
    sfxRun.extracting = true;
    EnableControl(dialog, ID_BROWSE, false);
    EnableControl(dialog, ID_DESTINATION, false);
    EnableControl(dialog, ID_INSTALL, false);
    ApplyScript(dialog, sfxRun.commentText, PhasePresetup);
    ApplyScript(dialog, sfxRun.commentText, PhaseBeforeExtract);
    StartExtraction(sfxRun.modulePath);
    ApplyScript(dialog, sfxRun.commentText, PhaseAfterExtract);
    EnableControl(dialog, ID_INSTALL, true);
    sfxRun.extracting = false;
  }
  if (sfxRun.errorCount > 0) {
    ShowClosingMessage(dialog);
    return;
  }
  EndDialog(dialog, 1);
}

void CancelRun(HWND dialog) {
  if (sfxRun.extracting) sfxRun.runState = RunState::Cancelled;
  if (!sfxRun.extracting || sfxRun.errorCount == 0) {
    sfxRun.runState = RunState::Closed;
    EndDialog(dialog, 0);
  }
}

void CloseAfterFatalError() {
  sfxRun.closeMode = true;
  HWND dialog = sfxRun.dialog;
  if (dialog != nullptr) SetDlgItemTextA(dialog, ID_INSTALL, LoadText(STR_CLOSE));
  sfxRun.extracting = false;
  sfxRun.fatalError = true;
  if (dialog != nullptr) {
    // Install was disabled while extracting; as Close it must work.
    EnableControl(dialog, ID_INSTALL, true);
    FocusClose(dialog);
    ShowWindow(dialog, SW_SHOWNORMAL);
    if (sfxRun.commentLength == 0 && !sfxRun.logStarted) SendMessageA(dialog, WM_COMMAND, ID_INSTALL, 0);
    // The user reads the log and presses Close or Cancel. Waiting for the next
    // message keeps the loop from spinning while nothing happens.
    while (sfxRun.runState != RunState::Closed) {
      MSG message;
      if (!PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE)) WaitMessage();
      PumpOneMessage();
    }
  }
  if (sfxRun.tempMode) RemoveTempFolder();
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
    if (sfxRun.runState != RunState::Running) {
      ErrorReporter::RecordExitCode(EXIT_USER_BREAK);
      ErrorReporter::FatalExit(EXIT_USER_BREAK);
    }
    PumpOneMessage();
  }
}
