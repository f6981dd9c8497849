// The modal prompts over the start dialog: licence, password, next volume,
// replace and rename. The answers that the extraction asks for go through
// the reporting boundary (ui/report.h).
#pragma once

#include <windows.h>

#include "support/types.h"

// "LICENSEDLG" over `owner`: 1 for Accept (or when there is no licence text),
// 0 for Decline.
INT_PTR RunLicenseDialog(HWND owner);
// The open-file dialog for a volume; `file` has NAME_SIZE bytes.
bool OpenFileDialog(HWND owner, const char* title, char* file, const char* filterName);
// `value` in the user's number format, without decimals (out: 20 bytes).
void FormatNumber(int value, char* out);
// "modified on", the short date and the time (out: at least 160 bytes).
void FormatFileTime(const SYSTEMTIME* time, char* out);
