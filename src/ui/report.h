// The reporting boundary: the only way the archive, decompression, crypto and
// extraction code reaches the user. Declared once here; the module links the
// Windows back end (ui/win32/), quv the console back end (ui/console/), and
// tests may link a scripted one.
//
// Formats follow the system formatter's conventions: %s %d %u %x %c with
// flags and widths, nothing else.
#pragma once

#include "support/types.h"

// A string-table text by id, translated; empty for ids the table lacks. The
// buffer stays valid until eight further calls.
const char* LoadText(int id);

// Lines of the message log. Nothing is logged while the run is stopping or
// for an empty text. LogError(nullptr) only counts an error.
void LogMessage(const char* format, ...);
void LogError(const char* format, ...);
void ReportError(const char* format, ...);
void LogText(const char* text);

// "Extracting %s" or "Skipping %s" for one entry; false once the run stops.
bool LogFileStart(const char* name, bool skipping);

// Archive total and position, then the entry's size and bytes written.
void ShowProgress(uint64_t total, uint64_t done, uint64_t entryTotal, uint64_t entryDone);

// Fills `password` (PASSWORD_SIZE bytes); false when none was given.
bool AskPassword(const char* name, char* password);
// `name` (NAME_SIZE bytes) holds the expected volume and receives the chosen
// one; false for Cancel.
bool AskNextVolume(char* name);

// Answers of AskOverwrite.
enum OverwriteAnswer : char {
  OVERWRITE_YES = 'Y',
  OVERWRITE_NO = 'N',
  OVERWRITE_RENAMED = 'R',
  OVERWRITE_CANCEL = 'C',
};
// `name` (NAME_SIZE bytes) is the existing file; on OVERWRITE_RENAMED it holds
// the new name. newDosTime has the date in its high 16 bits.
OverwriteAnswer AskOverwrite(char* name, uint64_t newSize, uint32_t newDosTime);

// Pumps a message; ends the process with exit code 255 once the user cancelled.
void PollCancel();
void PumpOneMessage();
// Lets the user read the log before a fatal exit.
void CloseAfterFatalError();
// Asks whether a failed write is to be retried.
bool AskRetryWrite(const char* name);
