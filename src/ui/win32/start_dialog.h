// The start dialog "STARTDLG": the text view that becomes the message log,
// the destination box with Browse, the progress bar, Install and Cancel.
#pragma once

#include <windows.h>

#include "support/types.h"

INT_PTR CALLBACK StartDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void EnableControl(HWND dialog, int id, bool enable);
// The folder browser; `out` (NAME_SIZE bytes) receives the chosen folder.
bool BrowseForFolder(HWND owner, const char* title, char* out);
// File-system completion in an edit control or the edit of a combo box.
void EnableAutoComplete(HWND window);
