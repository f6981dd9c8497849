// The reporting boundary as the core sees it: the archive, decompression,
// crypto and extraction code reaches the user only through these operations.
//
// They go to the back end that the program installs at start
// (ErrorReporter::Install): the module's dialogs, quv's console, or the
// tests' scripted one. A back end is one constant table of functions, so
// that the core depends on no back end and the module needs no static
// constructor to set it up.
//
// Formats follow the system formatter's conventions: %s %d %u %x %c with
// flags and widths, nothing else.
#pragma once

#include "support/types.h"

// Answers of AskOverwrite.
enum OverwriteAnswer : char {
  OVERWRITE_YES = 'Y',
  OVERWRITE_NO = 'N',
  OVERWRITE_RENAMED = 'R',
  OVERWRITE_CANCEL = 'C',
};

struct ReportSink {
  // A string-table or built-in text by id (support/strings.h), translated. The
  // buffer stays valid until eight further calls.
  const char* (*loadText)(int id);
  // An ordinary line of the message log (not an error, not counted).
  void (*logMessage)(const char* format, ...);
  // Error lines of the message log. Nothing is logged while the run is
  // stopping (reportError) or for an empty text; logError(nullptr) only
  // counts an error.
  void (*logError)(const char* format, ...);
  void (*reportError)(const char* format, ...);
  // "Extracting %s" or "Skipping %s" for one entry; false once the run stops.
  bool (*logFileStart)(const char* name, bool skipping);
  // Archive total and position, then the entry's size and bytes written.
  void (*showProgress)(uint64_t total, uint64_t done, uint64_t entryTotal, uint64_t entryDone);
  // Fills `password` (PASSWORD_SIZE bytes); false when none was given.
  bool (*askPassword)(const char* name, char* password);
  // `name` (NAME_SIZE bytes) holds the expected volume and receives the one
  // the user chose; false when the user gave up.
  bool (*askNextVolume)(char* name);
  // `name` (NAME_SIZE bytes) is the existing file; on OVERWRITE_RENAMED it
  // holds the new name. newDosTime has the date in its high 16 bits.
  OverwriteAnswer (*askOverwrite)(char* name, uint64_t newSize, uint32_t newDosTime);
  // Ends the process with exit code 255 once the user cancelled.
  void (*pollCancel)();
  // Lets the user read the log before a fatal exit.
  void (*closeAfterFatalError)();
  // Asks whether a failed write is to be retried.
  bool (*askRetryWrite)(const char* name);
};

void InstallReportSink(const ReportSink* sink);

namespace Report {

extern const ReportSink* sink;

inline const char* LoadText(int id) { return sink->loadText(id); }
template <class... Args>
void LogMessage(const char* format, Args... args) {
  sink->logMessage(format, args...);
}
template <class... Args>
void LogError(const char* format, Args... args) {
  sink->logError(format, args...);
}
template <class... Args>
void ReportError(const char* format, Args... args) {
  sink->reportError(format, args...);
}
inline bool LogFileStart(const char* name, bool skipping) { return sink->logFileStart(name, skipping); }
inline void ShowProgress(uint64_t total, uint64_t done, uint64_t entryTotal, uint64_t entryDone) {
  sink->showProgress(total, done, entryTotal, entryDone);
}
inline bool AskPassword(const char* name, char* password) { return sink->askPassword(name, password); }
inline bool AskNextVolume(char* name) { return sink->askNextVolume(name); }
inline OverwriteAnswer AskOverwrite(char* name, uint64_t newSize, uint32_t newDosTime) {
  return sink->askOverwrite(name, newSize, newDosTime);
}
inline void PollCancel() { sink->pollCancel(); }
inline void CloseAfterFatalError() { sink->closeAfterFatalError(); }
inline bool AskRetryWrite(const char* name) { return sink->askRetryWrite(name); }

}  // namespace Report
