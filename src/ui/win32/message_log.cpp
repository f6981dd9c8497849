// The message log of the start dialog and the other logging entry points of
// the reporting boundary.
//
// The text area of the start dialog shows the installation text until the
// first line is logged; from then on it is the log. Error lines are bold and
// dark red, and counted: they decide how the run closes.
#include "ui/win32/message_log.h"

#include <stdarg.h>
#include <windows.h>

#include <commctrl.h>
#include <richedit.h>

#include "archive/error_reporter.h"
#include "support/memory.h"
#include "support/text.h"
#include "ui/report.h"
#include "support/strings.h"
#include "ui/win32/dialog_ids.h"
#include "ui/win32/progress_percent.h"
#include "ui/win32/start_dialog.h"

namespace {

constexpr COLORREF ERROR_COLOUR = RGB(160, 0, 0);
constexpr WPARAM END_OF_TEXT = 100000000;

void LogLine(bool asError, const char* text) {
  HWND log = startDialog.window != nullptr ? GetDlgItem(startDialog.window, START_TEXT) : nullptr;
  if (log == nullptr) return;
  if (!runReport.logStarted) {
    startDialog.viewer.Hide();
    ShowWindow(log, SW_SHOW);
    SendMessageA(log, EM_SETSEL, 0, -1);
    SendMessageA(log, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(""));
    runReport.logStarted = true;
  }
  SendMessageA(log, EM_SETSEL, END_OF_TEXT, END_OF_TEXT);
  CHARFORMATA format;
  FillBytes(&format, 0, sizeof(format));
  format.cbSize = sizeof(format);
  SendMessageA(log, EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&format));
  format.bPitchAndFamily = 0;
  format.dwMask = CFM_BOLD;
  if (asError) {
    format.dwEffects &= ~CFE_AUTOCOLOR;
    format.dwEffects |= CFE_BOLD;
    format.crTextColor = ERROR_COLOUR;
    format.dwMask |= CFM_COLOR;
  }
  SendMessageA(log, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
  SendMessageA(log, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text));
  SendMessageA(log, EM_SETSEL, END_OF_TEXT, END_OF_TEXT);
  if (asError) {
    format.dwEffects |= CFE_AUTOCOLOR;
    format.dwEffects &= ~CFE_BOLD;
    SendMessageA(log, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
  }
  SendMessageA(log, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>("\r\n"));
}

void LogErrorText(const char* text) {
  if (text[0] == 0) return;
  LogLine(true, text);
  runReport.errorCount++;
}

}  // namespace

ZERO_FILLED RunReport runReport;

void LogMessage(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  FormatTextV(text, sizeof(text), format, args);
  va_end(args);
  if (text[0] != 0) LogLine(false, text);
}

void LogError(const char* format, ...) {
  if (format == nullptr) {
    runReport.errorCount++;
    return;
  }
  if (format[0] == 0) return;
  char text[1024];
  va_list args;
  va_start(args, format);
  FormatTextV(text, sizeof(text), format, args);
  va_end(args);
  LogErrorText(text);
}

void ReportError(const char* format, ...) {
  if (runReport.runState != RunState::Running || format == nullptr || format[0] == 0) return;
  // The caller may still want the system's error code after reporting.
  DWORD lastError = GetLastError();
  char text[4096];
  va_list args;
  va_start(args, format);
  FormatTextV(text, sizeof(text), format, args);
  va_end(args);
  LogErrorText(text);
  if (lastError != 0) SetLastError(lastError);
}

void LogText(const char* text) {
  if (text != nullptr && text[0] != 0) LogLine(false, text);
}

bool LogFileStart(const char* name, bool skipping) {
  LogMessage(LoadText(skipping ? STR_SKIPPING : STR_EXTRACTING), name);
  PumpOneMessage();
  return runReport.runState == RunState::Running;
}

void ShowProgress(uint64_t total, uint64_t done, uint64_t, uint64_t) {
  // The bar works on the low 32 bits, scaled down above a million.
  uint32_t percent = ProgressPercent(static_cast<uint32_t>(done), static_cast<uint32_t>(total));
  if (startDialog.window != nullptr) SendDlgItemMessageA(startDialog.window, START_PROGRESS, PBM_SETPOS, percent, 0);
  PumpOneMessage();
}

bool AskRetryWrite(const char* name) {
  char text[1280];
  FormatText(text, sizeof(text), LoadText(STR_WRITE_ERROR), name);
  DWORD lastError = GetLastError();
  int answer = MessageBoxA(startDialog.errorOwner, text, LoadText(STR_ERROR), MB_RETRYCANCEL | MB_ICONWARNING);
  SetLastError(lastError);
  return answer == IDRETRY;
}
