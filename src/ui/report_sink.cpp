// The table through which the core reaches the back end that this program
// links: one definition for every back end, since each program links one.
#include "ui/report.h"

const ReportSink BACK_END_REPORT = {
    LoadText,      LogMessage,    LogError,   ReportError,          LogFileStart,  ShowProgress, AskPassword,
    AskNextVolume, AskOverwrite,  PollCancel, CloseAfterFatalError, AskRetryWrite,
};
