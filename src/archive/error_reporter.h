// The process exit code, the rule that combines codes from different
// failures, the fatal exit path, and the fixed messages of file operations.
#pragma once

#include "support/report.h"

enum ExitCode : int {
  EXIT_SUCCESS_CODE = 0,
  EXIT_WARNING = 1,
  EXIT_FATAL = 2,
  EXIT_CRC = 3,
  EXIT_WRITE = 5,
  EXIT_OPEN = 6,
  EXIT_COMMAND_LINE = 7,  // quv only: the command line is wrong
  EXIT_MEMORY = 8,
  EXIT_CREATE = 9,
  EXIT_USER_BREAK = 255,
};

namespace ErrorReporter {
// At the program's start: the reporting back end, and the out-of-memory
// handler of the support layer.
void Install(const ReportSink* sink);
// The open-file table enters its closing here, so that the fatal exit can
// close every file and delete unfinished outputs (DiskFile::CloseAll).
void SetFileCloser(bool (*closeAll)());
// Called after the file closer: deletes the outputs that were closed but are
// not finished (quv's volume parts and the archive they are cut from).
void SetLeftoverRemover(void (*removeAll)());
int ExitCode();
void Reset();
// 1 and 255 are taken only over 0; 2 only over 0 and 1; others always.
void RecordExitCode(int code);
// Closes every open file, deletes unfinished outputs, lets the user read the
// log and ends the process with `code` (not with the combined code).
[[noreturn]] void FatalExit(int code);
[[noreturn]] void ReportOutOfMemory();
void ReportOpenFailure(const char* name);
void ReportCreateFailure(const char* name);
[[noreturn]] void ReportReadFailure(const char* name);
[[noreturn]] void ReportWriteFailure(const char* name);
[[noreturn]] void ReportSeekFailure(const char* name);
[[noreturn]] void ReportCloseFailure(const char* name);
}  // namespace ErrorReporter
