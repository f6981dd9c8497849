/*
 * Keeps the exit code in one file-scope variable and combines the codes of successive failures by
 * precedence. FatalExit runs the registered file closer, then the leftover remover, then closes
 * reporting and ends the process. Read, write, seek and close failures end the process this way.
 * Open and create failures are only reported and return to the caller. Install routes the support
 * layer's out-of-memory handling to ReportOutOfMemory.
 */
#include "archive/error_reporter.h"

#include "support/memory.h"
#include "support/strings.h"
#include "support/system.h"

namespace {
int exitCode = 0;
bool (*fileCloser)() = nullptr;
void (*leftoverRemover)() = nullptr;
}

void ErrorReporter::Install(const ReportSink* sink) {
  InstallReportSink(sink);
  SetOutOfMemoryHandler(ErrorReporter::ReportOutOfMemory);
}

void ErrorReporter::SetFileCloser(bool (*closeAll)()) { fileCloser = closeAll; }

void ErrorReporter::SetLeftoverRemover(void (*removeAll)()) { leftoverRemover = removeAll; }

int ErrorReporter::ExitCode() { return exitCode; }

void ErrorReporter::Reset() { exitCode = 0; }

// For example, 1 then 2 gives 2, and 2 then 1 stays 2. 5 then 2 stays 5. Any code other than 1, 2
// and 255 replaces what is there, so 5 then 3 gives 3.
void ErrorReporter::RecordExitCode(int code) {
  if (code == EXIT_WARNING || code == EXIT_USER_BREAK) {
    if (exitCode == 0) exitCode = code;
  } else if (code == EXIT_FATAL) {
    if (exitCode == 0 || exitCode == EXIT_WARNING) exitCode = code;
  } else {
    exitCode = code;
  }
}

void ErrorReporter::FatalExit(int code) {
  RecordExitCode(code);
  // The closer runs first, since the remover deletes outputs that are already closed.
  if (fileCloser != nullptr) fileCloser();
  if (leftoverRemover != nullptr) leftoverRemover();
  Report::CloseAfterFatalError();
  // The process ends with the given code, not the combined one. For example, after
  // RecordExitCode(5), FatalExit(2) exits with 2.
  EndProcess(code);
}

void ErrorReporter::ReportOutOfMemory() {
  // LogError, unlike ReportError, writes even while the run is stopping.
  Report::LogError("%s", Report::LoadText(STR_NO_MEMORY));
  FatalExit(EXIT_MEMORY);
}

void ErrorReporter::ReportOpenFailure(const char* name) { Report::ReportError(Report::LoadText(STR_CANNOT_OPEN), name); }

void ErrorReporter::ReportCreateFailure(const char* name) {
  Report::ReportError(Report::LoadText(STR_CANNOT_CREATE), name);
}

void ErrorReporter::ReportReadFailure(const char* name) {
  Report::ReportError(Report::LoadText(STR_READ_ERROR), name);
  FatalExit(EXIT_FATAL);
}

void ErrorReporter::ReportWriteFailure(const char* name) {
  Report::ReportError(Report::LoadText(STR_WRITE_ERROR), name);
  FatalExit(EXIT_WRITE);
}

// A seek failure ends the process without a message of its own.
void ErrorReporter::ReportSeekFailure(const char*) { FatalExit(EXIT_FATAL); }

void ErrorReporter::ReportCloseFailure(const char*) {
  Report::ReportError("%s", Report::LoadText(STR_CLOSE_ERROR));
  FatalExit(EXIT_FATAL);
}

