// The modal prompts over the start dialog: licence, password, next volume,
// replace and rename. The answers that the extraction asks for go through
// the reporting boundary (ui/report.h).
#pragma once

#include <windows.h>

#include "support/types.h"

// What the user chose in the prompts, kept for the rest of the run. The
// script's Overwrite command gives the replace question its first answer.
// Zero at start, like every global of the module: no constructor runs.
struct UserChoices {
  char password[PASSWORD_SIZE];  // typed once and used for every encrypted entry
  bool overwriteAll;             // replace existing files without asking
  bool skipExisting;             // keep existing files without asking
};
extern UserChoices userChoices;

// "LICENSEDLG" over `owner`: 1 for Accept (or when there is no licence
// text), 0 for Decline.
INT_PTR RunLicenseDialog(HWND owner);
// The licence text for the dialog's initialisation, defined by the run
// (run/sfx_run.cpp) like the start dialog's steps: the script names it and
// may retitle the dialog. A heap text that the dialog shows and frees, or
// null for none.
char* ReadLicenseText(HWND dialog);
// Ends the licence viewer's use of OLE; called once at the end of the run.
void ReleaseLicenseViewer();
// The open-file dialog for a volume; `file` has NAME_SIZE bytes.
bool OpenFileDialog(HWND owner, const char* title, char* file, const char* filterName);
// `value` in the user's number format, without decimals (out: 20 bytes).
void FormatNumber(int value, char* out);
// "modified on", the short date and the time (out: at least 160 bytes).
void FormatFileTime(const SYSTEMTIME* time, char* out);
