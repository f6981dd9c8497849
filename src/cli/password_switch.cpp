// -p[PASSWORD] and -hp[PASSWORD].
#include <string.h>

#include "cli/commands.h"
#include "support/memory.h"
#include "support/text.h"

bool TakePasswordSwitch(char* value, char* password) {
  size_t length = strlen(value);
  bool fits = length < PASSWORD_SIZE;
  if (fits) CopyTextBounded(password, value, PASSWORD_SIZE);
  // Other users see a command line in the process list: the password leaves
  // it as soon as it is read.
  WipeBytes(value, length);
  return fits;
}
