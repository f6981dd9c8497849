// The message log of the start dialog, and what the run reports through it.
//
// The log counts the error lines and knows when it has replaced the text
// view; the run flow and the prompts move the run's state, which tells the
// log, the extraction and the message pump whether the run is stopping.
#pragma once

enum class RunState : int { Running = 0, Cancelled = 1, Closed = 2 };

// Zero at start, like every global of the module: no constructor runs.
struct RunReport {
  RunState runState;  // anything but Running stops the extraction and the error lines
  int errorCount;     // error lines written to the log
  bool logStarted;    // the log has replaced the text view
};
extern RunReport runReport;
