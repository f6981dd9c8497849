// The position of the progress bar. No system call here, so that tests can
// run it.
#pragma once

#include "support/types.h"

// The share of `done` in `total` in percent, from the low 32 bits of the
// counts; above a million both are scaled down by 256 first.
inline uint32_t ProgressPercent(uint32_t done, uint32_t total) {
  if (done > 1000000) {
    done >>= 8;
    total >>= 8;
  }
  if (total == 0) return 0;
  if (done > total) return 100;
  // done is at most 16777215 here, so done * 100 fits in 32 bits.
  return done * 100 / total;
}
