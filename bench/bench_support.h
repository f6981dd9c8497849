// What both benchmarks need: a clock and whole corpus members in memory.
#pragma once

#include <stdint.h>
#include <stdio.h>
#include <time.h>

#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// Process CPU time by default: everything runs on one thread, and CPU time is
// much less disturbed by other work on a shared machine. -w switches to
// wall-clock time.
inline bool wallClock = false;

inline double Now() {
  timespec ts;
  clock_gettime(wallClock ? CLOCK_MONOTONIC : CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

inline bool ReadFile(const std::string& path, Bytes* out) {
  FILE* f = fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  fseek(f, 0, SEEK_END);
  long n = ftell(f);
  fseek(f, 0, SEEK_SET);
  if (n < 0) {
    fclose(f);
    return false;
  }
  out->resize(static_cast<size_t>(n));
  bool ok = fread(out->data(), 1, out->size(), f) == out->size();
  fclose(f);
  return ok;
}
