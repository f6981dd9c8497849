/*
 * Supplies the reporting and prompt functions of ui/report.h for tests, all backed by the one
 * global ScriptedReport named scripted. Every message goes through AddLine, which formats it,
 * appends it to scripted.lines and counts error lines in errorCount. Prompts take their answers
 * from queues that a test fills beforehand, and count how often each prompt was asked. A canceled
 * overwrite prompt clears running; after that, ReportError drops messages and LogFileStart tells
 * its caller to stop. A namespace-scope Installer registers BACK_END_REPORT with ErrorReporter
 * during static initialization, so a test needs no setup call.
 */
#include "scripted_report.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

#include "archive/error_reporter.h"
#include "support/text.h"
#include "support/strings.h"

// The single shared record that every function below reads or changes; tests in one process see
// each other's lines and counts unless it is cleared between them.
ScriptedReport scripted;

namespace {
// Unit tests and fuzz targets report through this back end from the start.
struct Installer {
  Installer() { ErrorReporter::Install(&BACK_END_REPORT); }
} installer;
}  // namespace

std::string ScriptedReport::Log() const {
  std::string out;
  // Example: an info line "a" and then an error line "b" give "a\n! b\n".
  for (const LoggedLine& line : lines) out += (line.error ? "! " : "") + line.text + "\n";
  return out;
}

bool ScriptedReport::HasLine(const std::string& text) const {
  for (const LoggedLine& line : lines)
    if (line.text == text) return true;
  return false;
}

namespace {

void AddLine(bool error, const char* format, va_list args) {
  // vsnprintf cuts a longer message to 4095 characters plus the terminator.
  char text[4096];
  vsnprintf(text, sizeof(text), format, args);
  // A message that formats to nothing is dropped and, for an error, not counted either.
  if (text[0] == 0) return;
  scripted.lines.push_back({error, text});
  if (error) scripted.errorCount++;
}

}  // namespace

const char* LoadText(int id) { return EnglishText(id); }

void LogMessage(const char* format, ...) {
  va_list args;
  va_start(args, format);
  AddLine(false, format, args);
  va_end(args);
}

void LogError(const char* format, ...) {
  // A null format counts one error without logging any line.
  if (format == nullptr) {
    scripted.errorCount++;
    return;
  }
  va_list args;
  va_start(args, format);
  AddLine(true, format, args);
  va_end(args);
}

void ReportError(const char* format, ...) {
  // Once a cancel has cleared running, further errors are neither logged nor counted.
  if (!scripted.running) return;
  va_list args;
  va_start(args, format);
  AddLine(true, format, args);
  va_end(args);
}

void LogText(const char* text) {
  // The text is stored as given, not used as a format, so a '%' in it stays literal; empty text is
  // skipped.
  if (text[0] != 0) scripted.lines.push_back({false, text});
}

bool LogFileStart(const char* name, bool skipping) {
  LogMessage(LoadText(skipping ? STR_SKIPPING : STR_EXTRACTING), name);
  // Returning running lets the caller stop extracting once an overwrite prompt was canceled.
  return scripted.running;
}

void ShowProgress(uint64_t, uint64_t, uint64_t, uint64_t) {}

bool AskPassword(const char*, char* password) {
  scripted.passwordPrompts++;
  // The buffer is emptied first so that a refusal leaves no earlier password behind; a queued
  // empty string also ends in a false return.
  password[0] = 0;
  if (scripted.passwords.empty()) return false;
  CopyTextBounded(password, scripted.passwords.front().c_str(), PASSWORD_SIZE);
  scripted.passwords.pop_front();
  return password[0] != 0;
}

bool AskNextVolume(char* name) {
  scripted.volumePrompts++;
  if (scripted.nextVolumes.empty()) return false;
  CopyTextBounded(name, scripted.nextVolumes.front().c_str(), NAME_SIZE);
  scripted.nextVolumes.pop_front();
  return true;
}

OverwriteAnswer AskOverwrite(char* name, uint64_t, uint32_t) {
  scripted.overwritePrompts++;
  if (scripted.overwriteAnswers.empty()) return OVERWRITE_YES;
  OverwriteAnswer answer = scripted.overwriteAnswers.front();
  scripted.overwriteAnswers.pop_front();
  // A rename answer with no queued name leaves name unchanged and still returns OVERWRITE_RENAMED.
  if (answer == OVERWRITE_RENAMED && !scripted.renames.empty()) {
    CopyTextBounded(name, scripted.renames.front().c_str(), NAME_SIZE);
    scripted.renames.pop_front();
  }
  if (answer == OVERWRITE_CANCEL) scripted.running = false;
  return answer;
}

void PollCancel() {}
void PumpOneMessage() {}
void CloseAfterFatalError() {
#ifdef QUV_FUZZ_TARGET
  // A fatal exit would end the fuzzer without a trace; hostile input that
  // leads to one is a finding.
  abort();
#endif
}

bool AskRetryWrite(const char*) {
  // Each true answer uses up one of the counted retries; at zero every further call answers false.
  if (scripted.retryWriteAnswers == 0) return false;
  scripted.retryWriteAnswers--;
  return true;
}
