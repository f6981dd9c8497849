#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "support/system.h"

void EndProcess(int code) {
  fflush(stdout);
  fflush(stderr);
  _Exit(code);
}

uint32_t TickCount() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000 +
                               static_cast<uint64_t>(now.tv_nsec) / 1000000);
}
