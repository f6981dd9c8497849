// The reporting back ends: the operations of the reporting boundary as the
// upper layers call them. Declared once here; the module links the Windows
// back end (ui/win32/ and run/), quv the console back end (ui/console/), and
// tests a scripted one. The core reaches the same operations through the
// table BACK_END_REPORT, which the program installs at start
// (support/report.h).
//
// Formats follow the system formatter's conventions: %s %d %u %x %c with
// flags and widths, nothing else.
#pragma once

#include "support/report.h"

// The operations of ReportSink (support/report.h says what each does).
const char* LoadText(int id);
void LogError(const char* format, ...);
void ReportError(const char* format, ...);
bool LogFileStart(const char* name, bool skipping);
void ShowProgress(uint64_t total, uint64_t done, uint64_t entryTotal, uint64_t entryDone);
bool AskPassword(const char* name, char* password);
OverwriteAnswer AskOverwrite(char* name, uint64_t newSize, uint32_t newDosTime);
void PollCancel();
void CloseAfterFatalError();
bool AskRetryWrite(const char* name);

// And those of the upper layers only. Lines of the message log: nothing is
// logged while the run is stopping or for an empty text.
void LogMessage(const char* format, ...);
void LogText(const char* text);
// `name` (NAME_SIZE bytes) holds the expected volume and receives the chosen
// one; false for Cancel.
bool AskNextVolume(char* name);
// Dispatches at most one window message.
void PumpOneMessage();

// The linked back end's operations as one table (ui/report_sink.cpp).
extern const ReportSink BACK_END_REPORT;
