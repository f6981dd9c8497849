// The commands of the quv tool. Each returns the process exit code.
#pragma once

#include <string>
#include <vector>

#include "support/types.h"

int ListCommand(int argc, char** argv);
int AddCommand(int argc, char** argv);
int ExtractCommandMain(int argc, char** argv, bool testOnly);

// argv[0] of quv, to find files installed beside it.
extern const char* programPath;

// Shared by the commands: prints the usage of one command (or of all) to
// stdout and returns 0.
int PrintHelp(const char* command);
// Reports a usage error on stderr and returns the exit code for it.
int UsageError(const char* command, const char* message, const char* argument = nullptr);
// -q (no per-file lines) and -qq (no progress bar either); false for any
// other argument.
bool ParseQuietSwitch(const char* argument);
// "-" names standard input, which cannot be read as an archive yet: said
// plainly, with the exit code of an archive that cannot be opened.
inline bool IsStandardInput(const char* archive) { return archive[0] == '-' && archive[1] == 0; }
int RefuseStandardInput();
// Replaces a later volume of a set by the set's first volume, saying so, or
// says that the volumes before it will not be read (exit code 1).
void StartAtFirstVolume(class ArchiveReader& reader);
// Appends the names of a list file, one a line (empty lines skipped); false,
// with a message, when it cannot be read.
bool ReadListFile(const char* path, std::vector<std::string>& names);
// The value of -p or -hp (empty: ask when needed) into the PASSWORD_SIZE
// buffer; the value is then wiped from the command line. Null when taken,
// else why it was refused (PasswordProblem).
const char* TakePasswordSwitch(char* value, char* password);
