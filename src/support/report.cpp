/*
 * Stores the installed sink; every Report call dereferences it, so install it first.
 */
#include "support/report.h"

const ReportSink* Report::sink = nullptr;

void InstallReportSink(const ReportSink* sink) { Report::sink = sink; }
