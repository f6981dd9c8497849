/*
 * Loops on getrandom until all n bytes arrive, retrying interrupted calls; any other error gives
 * false.
 */
#include <errno.h>
#include <sys/random.h>

#include "support/random.h"

bool FillRandom(uint8_t* out, size_t n) {
  while (n > 0) {
    ssize_t got = getrandom(out, n, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    out += got;
    n -= static_cast<size_t>(got);
  }
  return true;
}
