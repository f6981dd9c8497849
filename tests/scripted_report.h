// A reporting back end for unit tests: records every line and answers the
// prompts from queues that a test fills beforehand.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "ui/report.h"

struct LoggedLine {
  bool error;
  std::string text;
};

struct ScriptedReport {
  std::vector<LoggedLine> lines;
  int errorCount = 0;
  bool running = true;  // false: the run is stopping, nothing is logged
  std::deque<OverwriteAnswer> overwriteAnswers;  // empty: answer Yes
  std::deque<std::string> renames;               // names for OVERWRITE_RENAMED
  std::deque<std::string> passwords;             // empty: no password given
  std::deque<std::string> nextVolumes;           // empty: Cancel
  int passwordPrompts = 0;
  int volumePrompts = 0;
  int overwritePrompts = 0;
  int retryWriteAnswers = 0;  // how many AskRetryWrite calls answer Retry

  void Clear() { *this = ScriptedReport(); }
  // All lines joined with "\n", error lines prefixed by "! ".
  std::string Log() const;
  bool HasLine(const std::string& text) const;
};

extern ScriptedReport scripted;
