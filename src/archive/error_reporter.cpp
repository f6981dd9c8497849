#include "archive/error_reporter.h"

#include "archive/disk_file.h"
#include "support/memory.h"
#include "support/system.h"
#include "ui/report.h"
#include "ui/strings.h"

namespace {
int exitCode = 0;
}

int ErrorReporter::ExitCode() { return exitCode; }

void ErrorReporter::Reset() { exitCode = 0; }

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
  DiskFile::CloseAll();
  CloseAfterFatalError();
  EndProcess(code);
}

void ErrorReporter::ReportOutOfMemory() {
  // LogError, unlike ReportError, writes even while the run is stopping.
  LogError("%s", LoadText(STR_NO_MEMORY));
  FatalExit(EXIT_MEMORY);
}

void ReportOutOfMemory() { ErrorReporter::ReportOutOfMemory(); }

void ErrorReporter::ReportOpenFailure(const char* name) { ReportError(LoadText(STR_CANNOT_OPEN), name); }

void ErrorReporter::ReportCreateFailure(const char* name) {
  ReportError(LoadText(STR_CANNOT_CREATE), name);
}

void ErrorReporter::ReportReadFailure(const char* name) {
  ReportError(LoadText(STR_READ_ERROR), name);
  FatalExit(EXIT_FATAL);
}

void ErrorReporter::ReportWriteFailure(const char* name) {
  ReportError(LoadText(STR_WRITE_ERROR), name);
  FatalExit(EXIT_WRITE);
}

void ErrorReporter::ReportSeekFailure(const char*) { FatalExit(EXIT_FATAL); }

void ErrorReporter::ReportCloseFailure(const char*) {
  ReportError("%s", LoadText(STR_CLOSE_ERROR));
  FatalExit(EXIT_FATAL);
}

bool ErrorReporter::AskRetryWrite(const char* name) { return ::AskRetryWrite(name); }
