// The start dialog's procedure and its helpers.
#include "ui/win32/start_dialog.h"

#include <richedit.h>
#include <shlobj.h>

#include "support/memory.h"
#include "support/text.h"
#include "ui/report.h"
#include "support/strings.h"
#include "ui/win32/dialog_ids.h"
#include "ui/win32/message_table.h"

namespace {

// SHACF_FILESYS_ONLY
constexpr DWORD COMPLETE_FILE_SYSTEM = 0x10;
// BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE
constexpr UINT BROWSE_FLAGS = 0x41;
// EM_EXLIMITTEXT raises the rich edit's text limit from its default of 32767 characters to
// 4194304, room for a long message log.
constexpr LPARAM LOG_LIMIT = 4194304;

// The placeholder edit becomes a rich edit control, which can show the
// coloured and bold error lines of the log.
void ReplaceTextControl(HWND dialog) {
  HWND placeholder = GetDlgItem(dialog, START_TEXT);
  if (placeholder == nullptr) return;
  RECT r;
  GetWindowRect(placeholder, &r);
  // Converts the placeholder's screen rectangle to dialog client coordinates, the ones
  // CreateWindowExA takes for a child.
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  // Two windows must not share the identifier while both exist.
  SetWindowLongPtrA(placeholder, GWLP_ID, 0);
  HWND rich = CreateWindowExA(0, "RichEdit", "",
                              WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_BORDER | WS_TABSTOP | ES_READONLY |
                                  ES_AUTOVSCROLL | ES_MULTILINE,
                              r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1, dialog,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(START_TEXT)), startDialog.instance, nullptr);
  if (rich == nullptr) {
    // Without a rich edit the placeholder gets its identifier back and stays in use as the text
    // view.
    SetWindowLongPtrA(placeholder, GWLP_ID, START_TEXT);
    return;
  }
  // Placing the new control right after the placeholder in the z-order keeps its place in the tab
  // order once the placeholder is destroyed.
  SetWindowPos(rich, placeholder, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOOWNERZORDER);
  DestroyWindow(placeholder);
  HFONT font = reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0));
  if (font != nullptr) SendMessageA(rich, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  SendMessageA(rich, EM_EXLIMITTEXT, 0, LOG_LIMIT);
}

void InitializeStartDialog(HWND dialog) {
  // Set before InitializeRun so that prompts and error boxes raised during the initialisation
  // already have an owner.
  startDialog.window = startDialog.errorOwner = dialog;
  if (startDialog.icon != nullptr)
    SendMessageA(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(startDialog.icon));
  if (startDialog.bitmap != nullptr)
    SendDlgItemMessageA(dialog, START_PICTURE, STM_SETIMAGE, IMAGE_BITMAP,
                        reinterpret_cast<LPARAM>(startDialog.bitmap));
  ReplaceTextControl(dialog);
  char folder[NAME_SIZE];
  // The destination starts as the current directory, or empty when it cannot be read or does not
  // fit.
  DWORD length = GetCurrentDirectoryA(NAME_SIZE, folder);
  if (length == 0 || length >= NAME_SIZE) folder[0] = 0;
  SetDlgItemTextA(dialog, START_DESTINATION, folder);
  EnableAutoComplete(GetDlgItem(dialog, START_DESTINATION));
  InitializeRun(dialog);
}

}  // namespace

ZERO_FILLED StartDialog startDialog;

INT_PTR CALLBACK StartDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM) {
  DialogHook(window, message, "STARTDLG");
  if (message == WM_INITDIALOG) {
    InitializeStartDialog(window);
    // After an installation that ran inside the initialisation the focus is
    // on Close already; otherwise the dialog gives it to the first control.
    return startDialog.closeMode ? FALSE : TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  switch (LOWORD(wParam)) {
    case IDOK:
      RunInstall(window);
      return TRUE;
    case IDCANCEL:
      CancelRun(window);
      return TRUE;
    case START_BROWSE: {
      char folder[NAME_SIZE];
      if (BrowseForFolder(window, LoadText(STR_SELECT_DESTINATION), folder))
        SetDlgItemTextA(window, START_DESTINATION, folder);
      return TRUE;
    }
  }
  return FALSE;
}

void EnableControl(HWND dialog, int id, bool enable) { EnableWindow(GetDlgItem(dialog, id), enable ? TRUE : FALSE); }

bool BrowseForFolder(HWND owner, const char* title, char* out) {
  IMalloc* allocator = nullptr;
  // The shell's allocator frees the item list that SHBrowseForFolderA returns.
  if (FAILED(SHGetMalloc(&allocator)) || allocator == nullptr) return false;
  char displayName[MAX_PATH];
  BROWSEINFOA info;
  FillBytes(&info, 0, sizeof(info));
  info.hwndOwner = owner;
  info.pszDisplayName = displayName;
  info.lpszTitle = title;
  info.ulFlags = BROWSE_FLAGS;
  LPITEMIDLIST list = SHBrowseForFolderA(&info);
  bool result = false;
  if (list != nullptr) {
    // The shell writes at most MAX_PATH bytes, within the caller's buffer.
    result = SHGetPathFromIDListA(list, out) != FALSE;
    allocator->Free(list);
  }
  allocator->Release();
  return result;
}

void EnableAutoComplete(HWND window) {
  using AutoComplete = HRESULT(WINAPI*)(HWND, DWORD);
  static bool looked = false;
  static AutoComplete complete = nullptr;
  // Needs Windows version 5 or later; the lookup of SHAutoComplete runs once per process and its
  // result is cached, even when it fails.
  if (WindowsVersion() < 5 || window == nullptr) return;
  if (!looked) {
    looked = true;
    // Only a copy the process has loaded already: nothing is searched for.
    HMODULE shell = GetModuleHandleA("shlwapi.dll");
    if (shell != nullptr)
      complete = reinterpret_cast<AutoComplete>(reinterpret_cast<void*>(GetProcAddress(shell, "SHAutoComplete")));
  }
  if (complete == nullptr) return;
  char className[80];
  if (GetClassNameA(window, className, sizeof(className)) == 0) className[0] = 0;
  HWND edit = window;
  // For a combo box the completion goes to its child EDIT control; when none is found, nothing
  // happens.
  if (CompareNoCase(className, "EDIT") != 0) edit = FindWindowExA(window, nullptr, "EDIT", nullptr);
  if (edit != nullptr) complete(edit, COMPLETE_FILE_SYSTEM);
}
