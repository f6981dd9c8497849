// -p[PASSWORD] and -hp[PASSWORD].
#include <string.h>

#include "cli/commands.h"
#include "support/memory.h"
#include "support/text.h"
#include "ui/console/console.h"

const char* TakePasswordSwitch(char* value, char* password) {
  GuardPasswordMemory();
  size_t length = strlen(value);
  const char* problem = PasswordProblem(value, length);
  if (problem == nullptr) CopyTextBounded(password, value, PASSWORD_SIZE);
  // Other users see a command line in the process list: the password leaves
  // it as soon as it is read.
  WipeBytes(value, length);
  return problem;
}
