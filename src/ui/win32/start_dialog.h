// The start dialog "STARTDLG": the text view that becomes the message log,
// the destination box with Browse, the progress bar, Install and Cancel.
//
// The dialog does not reach into the run it belongs to: it calls the three
// steps below, which the run implements, and the run fills in the pictures
// before the dialog starts.
#pragma once

#include <windows.h>

#include "support/types.h"
#include "ui/win32/html_viewer.h"

// What the run does inside the dialog. Declared here and defined by the run
// (run/sfx_run.cpp), as the reporting boundary is, so that the dialog calls
// them without knowing the run: the rest of the initialisation after the
// dialog's own window work, Install, and Cancel (also for the close box).
void InitializeRun(HWND dialog);
void RunInstall(HWND dialog);
void CancelRun(HWND dialog);

// The start dialog and what the other dialogs take from it. Zero at start,
// like every global of the module: no constructor runs.
struct StartDialog {
  HINSTANCE instance;  // the module, which holds every dialog template
  HICON icon;          // icon resource 100
  HBITMAP bitmap;      // bitmap resource 101, beside the start and licence texts; may be null
  HWND window;         // the dialog while it exists, else null; owner of the prompts
  HWND errorOwner;     // owner of the error message boxes
  HtmlViewer viewer;   // the installation text
  bool closeMode;      // Install has become Close
};
extern StartDialog startDialog;

INT_PTR CALLBACK StartDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void EnableControl(HWND dialog, int id, bool enable);
// The folder browser; `out` (NAME_SIZE bytes) receives the chosen folder.
bool BrowseForFolder(HWND owner, const char* title, char* out);
// File-system completion in an edit control or the edit of a combo box.
void EnableAutoComplete(HWND window);
