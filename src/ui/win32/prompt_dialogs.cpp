// The prompts: licence, password, next volume, replace and rename.
#include "ui/win32/prompt_dialogs.h"

#include <cderr.h>
#include <commdlg.h>
#include <shellapi.h>

#include "support/memory.h"
#include "support/path.h"
#include "support/text.h"
#include "ui/report.h"
#include "support/strings.h"
#include "ui/win32/dialog_ids.h"
#include "ui/win32/html_viewer.h"
#include "ui/win32/message_log.h"
#include "ui/win32/message_table.h"
#include "ui/win32/start_dialog.h"

namespace {

// Results of "REPLACEFILEDLG".
enum ReplaceResult : INT_PTR {
  REPLACE_YES = 1,
  REPLACE_NO = 2,
  REPLACE_YES_ALL = 3,
  REPLACE_RENAME = 4,
  REPLACE_CANCEL = 5,
  REPLACE_NO_ALL = 6,
};

// What the replace dialog shows about the new file.
ZERO_FILLED uint64_t newFileSize;
ZERO_FILLED uint32_t newFileTime;

ZERO_FILLED HtmlViewer licenseViewer;

// Ends with 1 both for Accept and when ReadLicenseText yields no text, so a missing licence never
// blocks the run; Decline and the close box (IDCANCEL) end with 0.
INT_PTR CALLBACK LicensePromptProc(HWND window, UINT message, WPARAM wParam, LPARAM) {
  DialogHook(window, message, "LICENSEDLG");
  if (message == WM_INITDIALOG) {
    // The bitmap is optional; without it the picture control keeps whatever its template gives it.
    if (startDialog.bitmap != nullptr)
      SendDlgItemMessageA(window, LICENSE_PICTURE, STM_SETIMAGE, IMAGE_BITMAP,
                          reinterpret_cast<LPARAM>(startDialog.bitmap));
    char* text = ReadLicenseText(window);
    if (text == nullptr) {
      EndDialog(window, 1);
      return TRUE;
    }
    licenseViewer.ShowText(startDialog.instance, GetDlgItem(window, LICENSE_TEXT), text);
    HeapRelease(text);
    return TRUE;
  }
  if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
    EndDialog(window, LOWORD(wParam) == IDOK ? 1 : 0);
    return TRUE;
  }
  return FALSE;
}

// lParam at WM_INITDIALOG is the name of the file that needs the password; the typed text goes
// straight into userChoices.password, so AskPassword can read it after the dialog ends.
INT_PTR CALLBACK PasswordPromptProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  DialogHook(window, message, "GETPASSWORD1");
  if (message == WM_INITDIALOG) {
    SetDlgItemTextA(window, PASSWORD_FILE_NAME, reinterpret_cast<const char*>(lParam));
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  if (LOWORD(wParam) == IDOK) {
    GetDlgItemTextA(window, PASSWORD_EDIT, userChoices.password, PASSWORD_SIZE);
    // The edit control keeps its own copy until the dialog is destroyed.
    SetDlgItemTextA(window, PASSWORD_EDIT, "");
    EndDialog(window, 1);
    return TRUE;
  }
  if (LOWORD(wParam) == IDCANCEL) {
    EndDialog(window, 0);
    return TRUE;
  }
  return FALSE;
}

// `name` is the caller's NAME_SIZE buffer from lParam, kept in a static because later messages
// carry no pointer; OK and Browse both write the chosen path into it in place.
INT_PTR CALLBACK NextVolumePromptProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  static char* name = nullptr;
  DialogHook(window, message, "ASKNEXTVOL");
  if (message == WM_INITDIALOG) {
    name = reinterpret_cast<char*>(lParam);
    SetDlgItemTextA(window, NEXT_VOLUME_NAME, name);
    // The box starts with the focus and the whole path selected: the caret at
    // its end brings the volume's file name into view (a long folder would
    // hide it), and typing replaces the path.
    HWND edit = GetDlgItem(window, NEXT_VOLUME_NAME);
    SetFocus(edit);
    SendMessageA(edit, EM_SETSEL, 0, -1);
    // FALSE tells the dialog manager not to move the focus, which keeps the SetFocus and selection
    // made above.
    return FALSE;
  }
  if (message != WM_COMMAND) return FALSE;
  switch (LOWORD(wParam)) {
    case IDOK:
      GetDlgItemTextA(window, NEXT_VOLUME_NAME, name, NAME_SIZE);
      EndDialog(window, 1);
      return TRUE;
    case IDCANCEL:
      EndDialog(window, 0);
      return TRUE;
    case NEXT_VOLUME_BROWSE:
      // The volume's own file name serves as the filter, so the browser lists only files of that
      // name; the chosen path goes into `name` and then into the box.
      if (OpenFileDialog(window, LoadText(STR_NEXT_VOLUME), name, NameStart(name)))
        SetDlgItemTextA(window, NEXT_VOLUME_NAME, name);
      return TRUE;
  }
  return FALSE;
}

// Shows the number in the user's grouping followed by the STR_BYTES text, e.g. 1234567 with a ","
// separator gives "1,234,567" and that text.
void ShowSize(HWND window, int id, uint32_t size) {
  char number[20];
  char text[300];
  FormatNumber(static_cast<int>(size), number);
  FormatText(text, sizeof(text), "%s %s", number, LoadText(STR_BYTES));
  SetDlgItemTextA(window, id, text);
}

void ShowTime(HWND window, int id, const FILETIME* time) {
  SYSTEMTIME fields;
  char text[300];
  if (!FileTimeToSystemTime(time, &fields)) return;
  FormatFileTime(&fields, text);
  SetDlgItemTextA(window, id, text);
}

// The new file's time and size come from newFileSize and newFileTime, which AskOverwrite sets
// before each showing of the dialog.
void InitializeReplaceDialog(HWND window, const char* existing) {
  char name[NAME_SIZE];
  CopyTextBounded(name, existing, NAME_SIZE);
  SlashesToBackslashes(name, name, NAME_SIZE);
  SetDlgItemTextA(window, REPLACE_FILE_NAME, name);

  SHFILEINFOA info;
  FillBytes(&info, 0, sizeof(info));
  // One icon is fetched and given to both icon controls; ReplacePromptProc destroys it once when
  // the dialog ends.
  SHGetFileInfoA(name, 0, &info, sizeof(info), SHGFI_ICON);
  SendDlgItemMessageA(window, REPLACE_EXISTING_ICON, STM_SETICON, reinterpret_cast<WPARAM>(info.hIcon), 0);

  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(name, &found);
  // When the existing file cannot be found, neither its time and size nor anything about the new
  // file is filled in.
  if (search == INVALID_HANDLE_VALUE) return;
  FILETIME local;
  FileTimeToLocalFileTime(&found.ftLastWriteTime, &local);
  ShowTime(window, REPLACE_EXISTING_TIME, &local);
  FindClose(search);
  bool folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // Only the low 32 bits of the size are shown, and folders get no size.
  if (!folder) ShowSize(window, REPLACE_EXISTING_SIZE, found.nFileSizeLow);
  SendDlgItemMessageA(window, REPLACE_NEW_ICON, STM_SETICON, reinterpret_cast<WPARAM>(info.hIcon), 0);

  FILETIME archived;
  // The archived time is a DOS date in the high word and a DOS time in the low word.
  if (DosDateTimeToFileTime(static_cast<WORD>(newFileTime >> 16), static_cast<WORD>(newFileTime), &archived))
    ShowTime(window, REPLACE_NEW_TIME, &archived);
  // A folder with a zero size gets no size line; otherwise the size is shown from its low 32 bits.
  if (!(folder && newFileSize == 0)) ShowSize(window, REPLACE_NEW_SIZE, static_cast<uint32_t>(newFileSize));
}

INT_PTR CALLBACK ReplacePromptProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  DialogHook(window, message, "REPLACEFILEDLG");
  if (message == WM_INITDIALOG) {
    InitializeReplaceDialog(window, reinterpret_cast<const char*>(lParam));
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  INT_PTR result;
  // Each button maps to one ReplaceResult; any other command leaves the dialog open.
  switch (LOWORD(wParam)) {
    case REPLACE_YES_BUTTON: result = REPLACE_YES; break;
    case REPLACE_NO_BUTTON: result = REPLACE_NO; break;
    case REPLACE_YES_ALL_BUTTON: result = REPLACE_YES_ALL; break;
    case REPLACE_RENAME_BUTTON: result = REPLACE_RENAME; break;
    case REPLACE_CANCEL_BUTTON:
    case IDCANCEL: result = REPLACE_CANCEL; break;
    case REPLACE_NO_ALL_BUTTON: result = REPLACE_NO_ALL; break;
    default: return FALSE;
  }
  // Both icon controls show the one icon taken from the shell.
  HICON icon = reinterpret_cast<HICON>(SendDlgItemMessageA(window, REPLACE_EXISTING_ICON, STM_GETICON, 0, 0));
  if (icon != nullptr) DestroyIcon(icon);
  EndDialog(window, result);
  return TRUE;
}

INT_PTR CALLBACK RenamePromptProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  static char* name = nullptr;
  DialogHook(window, message, "RENAMEDLG");
  if (message == WM_INITDIALOG) {
    name = reinterpret_cast<char*>(lParam);
    SetDlgItemTextA(window, RENAME_OLD_NAME, name);
    SetDlgItemTextA(window, RENAME_NEW_NAME, name);
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  if (LOWORD(wParam) == IDOK) {
    // Copies at most 80 characters, terminator included, back into the caller's buffer.
    SendDlgItemMessageA(window, RENAME_NEW_NAME, WM_GETTEXT, 80, reinterpret_cast<LPARAM>(name));
    EndDialog(window, 1);
    return TRUE;
  }
  if (LOWORD(wParam) == IDCANCEL) {
    EndDialog(window, 0);
    return TRUE;
  }
  return FALSE;
}

}  // namespace

ZERO_FILLED UserChoices userChoices;

INT_PTR RunLicenseDialog(HWND owner) {
  INT_PTR result = DialogBoxParamA(startDialog.instance, "LICENSEDLG", owner, LicensePromptProc, 0);
  // The viewer's window is gone with the dialog.
  licenseViewer.window = nullptr;
  return result;
}

void ReleaseLicenseViewer() { licenseViewer.Release(); }

bool AskPassword(const char* name, char* out) {
  // The dialog appears only while no password is stored, so the first one typed serves every later
  // entry; Cancel clears `out` and marks the whole run cancelled, while OK with an empty box
  // returns false without cancelling.
  if (userChoices.password[0] == 0 &&
      DialogBoxParamA(startDialog.instance, "GETPASSWORD1", startDialog.window, PasswordPromptProc,
                      reinterpret_cast<LPARAM>(name)) == 0) {
    out[0] = 0;
    runReport.runState = RunState::Cancelled;
    return false;
  }
  CopyTextBounded(out, userChoices.password, PASSWORD_SIZE);
  return out[0] != 0;
}

bool AskNextVolume(char* name) {
  return DialogBoxParamA(startDialog.instance, "ASKNEXTVOL", startDialog.window, NextVolumePromptProc,
                         reinterpret_cast<LPARAM>(name)) == 1;
}

// The filter is pairs of NUL-terminated strings ending in an extra NUL: with filterName "a.rar" it
// holds "a.rar\0a.rar\0", then the STR_ALL_FILES text and "*", each with its NUL, then the final
// NUL.
bool OpenFileDialog(HWND owner, const char* title, char* file, const char* filterName) {
  char filter[512];
  size_t used = 0;
  auto add = [&](const char* text) {
    size_t length = TextLength(text);
    // The +2 keeps room for this string's NUL and the closing NUL written after the last pair; a
    // string that would not fit is left out.
    if (used + length + 2 > sizeof(filter)) return;
    CopyBytes(filter + used, text, length + 1);
    used += length + 1;
  };
  if (filterName != nullptr && filterName[0] != 0) {
    add(filterName);
    add(filterName);
  }
  add(LoadText(STR_ALL_FILES));
  add("*");
  filter[used] = 0;

  char folder[NAME_SIZE];
  OPENFILENAMEA info;
  FillBytes(&info, 0, sizeof(info));
  info.lStructSize = sizeof(info);
  info.hwndOwner = owner;
  info.hInstance = startDialog.instance;
  info.lpstrFilter = filter;
  info.lpstrFile = file;
  info.nMaxFile = NAME_SIZE;
  info.lpstrTitle = title;
  info.Flags = OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST | OFN_NOTESTFILECREATE;
  // Only a bare file name with no folder part starts the browser in the current directory; a
  // current directory that is empty or too long gives no initial folder.
  if (NameStart(file) == file) {
    DWORD length = GetCurrentDirectoryA(NAME_SIZE, folder);
    if (length > 0 && length < NAME_SIZE) info.lpstrInitialDir = folder;
  }
  if (GetOpenFileNameA(&info)) return true;
  // If the text in `file` is rejected as a file name, the dialog is shown once more with an empty
  // name; any other failure or a cancel returns false.
  if (CommDlgExtendedError() != FNERR_INVALIDFILENAME) return false;
  file[0] = 0;
  return GetOpenFileNameA(&info) != FALSE;
}

// Loops only when Rename is chosen and its dialog is cancelled; every other answer returns.
// overwriteAll is tested before skipExisting, so a stored Replace-all wins.
OverwriteAnswer AskOverwrite(char* name, uint64_t newSize, uint32_t newDosTime) {
  for (;;) {
    // Set on every pass because InitializeReplaceDialog reads them while the dialog initialises.
    newFileSize = newSize;
    newFileTime = newDosTime;
    INT_PTR result;
    if (userChoices.overwriteAll)
      result = REPLACE_YES;
    else if (userChoices.skipExisting)
      result = REPLACE_NO;
    else
      result = DialogBoxParamA(startDialog.instance, "REPLACEFILEDLG", startDialog.window, ReplacePromptProc,
                               reinterpret_cast<LPARAM>(name));
    switch (result) {
      case REPLACE_YES_ALL:
        userChoices.overwriteAll = true;
        [[fallthrough]];
      case REPLACE_YES:
        // Strips the existing file's attributes, such as read-only, before the caller writes over
        // it.
        SetFileAttributesA(name, 0);
        return OVERWRITE_YES;
      case REPLACE_NO:
        return OVERWRITE_NO;
      case REPLACE_RENAME:
        if (DialogBoxParamA(startDialog.instance, "RENAMEDLG", startDialog.window, RenamePromptProc,
                            reinterpret_cast<LPARAM>(name)) == 1)
          return OVERWRITE_RENAMED;
        continue;  // the replace question is asked again
      case REPLACE_CANCEL:
        runReport.runState = RunState::Cancelled;
        return OVERWRITE_CANCEL;
      case REPLACE_NO_ALL:
        userChoices.skipExisting = true;
        return OVERWRITE_NO;
      default:
        // The dialog could not be shown: keep the existing file.
        return OVERWRITE_NO;
    }
  }
}

// The separator is read from the locale once and cached; only its first character is kept. With no
// decimals the "." decimal separator is never shown, and out takes 20 bytes.
void FormatNumber(int value, char* out) {
  ZERO_FILLED static char thousands[100];
  static bool asked = false;
  if (!asked) {
    asked = true;
    if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, thousands, sizeof(thousands)) <= 0) thousands[0] = 0;
    thousands[1] = 0;
  }
  char number[16];
  FormatText(number, sizeof(number), "%d", value);
  NUMBERFMTA format;
  FillBytes(&format, 0, sizeof(format));
  format.NumDigits = 0;
  format.LeadingZero = 0;
  format.Grouping = 3;
  format.lpDecimalSep = const_cast<char*>(".");
  format.lpThousandSep = thousands;
  format.NegativeOrder = 0;
  // Some systems give nothing for a zero without a leading zero.
  if (GetNumberFormatA(LOCALE_USER_DEFAULT, 0, number, &format, out, 20) <= 0 || out[0] == 0)
    CopyTextBounded(out, number, 20);
}

// Date and time are each at most 50 characters; one that the system cannot format is left empty.
void FormatFileTime(const SYSTEMTIME* time, char* out) {
  char date[51], clock[51];
  if (GetTimeFormatA(LOCALE_USER_DEFAULT, TIME_NOSECONDS, time, nullptr, clock, sizeof(clock)) <= 0) clock[0] = 0;
  if (GetDateFormatA(LOCALE_USER_DEFAULT, 0, time, nullptr, date, sizeof(date)) <= 0) date[0] = 0;
  FormatText(out, 160, "%s %s %s", LoadText(STR_MODIFIED_ON), date, clock);
}
