/*
 * POSIX back end of the process services: ending the process, a monotonic millisecond clock, errno
 * as the system error, and %NAME% expansion through getenv. ExpandEnvironment writes through a
 * clipping helper, so the output never passes size bytes and is terminated at the end.
 */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "support/system.h"

#include "support/memory.h"
#include "support/text.h"

void EndProcess(int code) {
  fflush(stdout);
  fflush(stderr);
  // _Exit runs no atexit handlers and flushes no streams, hence the two flushes above.
  _Exit(code);
}

uint32_t TickCount() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000 +
                               static_cast<uint64_t>(now.tv_nsec) / 1000000);
}

int SystemError() { return errno; }

void SetSystemError(int code) { errno = code; }

bool ExpandEnvironment(const char* src, char* dst, size_t size) {
  if (size == 0) return false;
  size_t used = 0;
  bool whole = true;
  auto put = [&](const char* text, size_t n) {
    // used never passes size - 1, so the room left never underflows.
    if (n > size - 1 - used) {
      n = size - 1 - used;
      whole = false;
    }
    for (size_t i = 0; i < n; i++) dst[used + i] = text[i];
    used += n;
  };
  while (*src != 0) {
    const char* close = *src == '%' ? FindChar(src + 1, '%') : nullptr;
    if (close == nullptr) {
      put(src, 1);
      src++;
      continue;
    }
    // getenv wants a terminated name; longer names than this are never set.
    char name[NAME_SIZE];
    size_t length = static_cast<size_t>(close - src - 1);
    const char* value = nullptr;
    // An empty name, as in %%, leaves value null, so both percent signs are copied as written.
    if (length > 0 && length < sizeof(name)) {
      CopyBytes(name, src + 1, length);
      name[length] = 0;
      value = getenv(name);
    }
    if (value != nullptr)
      put(value, TextLength(value));
    else
      put(src, length + 2);
    src = close + 1;
  }
  dst[used] = 0;
  return whole;
}
