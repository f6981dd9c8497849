// The rules of the script's actions that need no window, registry or shell:
// how a setup command line is split, how a shortcut names its target and its
// link, which folders a deletion or the temporary-folder cleanup may touch.
// The actions themselves (post_actions.cpp) call these.
#pragma once

#include "run/script_parser.h"
#include "support/types.h"

// What ResolveProgramName may add to a value: two quotes and ".exe".
constexpr int PROGRAM_NAME_GROWTH = 6;
// A Setup or Presetup command line: the value (at most 4095 bytes) with its
// program name resolved, a space and the module's own tail (at most 1023
// bytes) always fit, so the tail is never cut off, switch and all.
constexpr int SETUP_COMMAND_SIZE = SCRIPT_VALUE_SIZE + PROGRAM_NAME_GROWTH + NAME_SIZE;

// Appends the module's command-line tail (when not empty) after a space,
// unless the tail begins with one. `command` is SETUP_COMMAND_SIZE bytes.
void AppendCommandTail(char* command, const char* tail);
// Splits a command line in place into the file to start and its parameters
// (copied to `parameters`, SETUP_COMMAND_SIZE bytes; empty when none). The
// file is returned; `command` itself is what is left of the line, opening
// quote included, for the second attempt.
char* SplitCommandLine(char* command, char* parameters);

// The length of the longest start of `text` that names an existing file and
// ends before a space or a slash; 0 when there is none. Looks at the file
// system.
size_t ExistingNameLength(const char* text);
// True when an unquoted Setup or Presetup value must not be handed to the
// shell: its program is a path ("C:\Program Files\x.exe") that a space cuts
// short, and ResolveProgramName finds no program in it. The shell would
// start what the first word names. A bare first word ("notepad readme.txt")
// is left to the shell's search. Looks at the file system.
bool ProgramNameUnresolved(const char* command);
// Makes the program of a Setup or Presetup value explicit, so that the split
// takes it whole and the shell starts no other file. The program is the
// longest start of the value (the whole value, or a start that ends before a
// space or a slash; for a quoted value, what the quotes hold) that names an
// existing file as written or with ".exe" appended: "tools\prep /q" starts
// "tools\prep.exe". A start cut out of the name of an existing folder
// ("C:\Program" of "C:\Program Files\x.exe") is no program, so a planted
// "C:\Program.exe" is never taken for a missing "C:\Program Files\x.exe".
// ".exe" is written out where only that form exists, and a name that holds a
// space or a slash is put in quotes. `command` holds the value alone
// (SETUP_COMMAND_SIZE bytes); false, with the value left alone, when no
// start names an existing file.
bool ResolveProgramName(char* command);

// The shell folder of a shortcut kind: programs, start menu, startup or desktop.
int ShortcutFolderId(const char* kind);
constexpr int FOLDER_PROGRAMS = 2;
constexpr int FOLDER_STARTUP = 7;
constexpr int FOLDER_START_MENU = 11;
constexpr int FOLDER_DESKTOP = 16;

// Splits the target field of a Shortcut into the target (relative to the
// current folder, not yet made absolute) and its arguments. Looks at the
// file system to find where a target without quotes ends. `target` is
// NAME_SIZE bytes, `arguments` SCRIPT_FIELD_SIZE; false when the target does
// not fit.
bool SplitShortcutTarget(const char* field, char* target, char* arguments);
// True when the sub-folder of a Shortcut, joined to its special folder,
// stays inside it: no ".." part (nor ".. " or "...") climbs above where the
// sub-folder starts. "a\..\b" stays inside; an empty one is the special
// folder itself.
bool LinkFolderStaysInside(const char* subFolder);
// The link file: `folder`, the sub-folder when given, and the name part of
// `name` with ".lnk" added unless it already ends so. `out` is NAME_SIZE
// bytes; false when the path does not fit (no link is better than one
// written under a cut name).
bool FormLinkPath(const char* folder, const char* subFolder, const char* name, char* out);

// True when a Delete mask, joined to the destination, stays inside it: not
// rooted, no drive or stream colon, no component that climbs ("..", ".. ",
// "...").
bool DeleteMaskStaysInside(const char* mask);
// True when two destinations name the same folder as typed: letters compared
// without case, a backslash at the end ignored. An empty name is no folder.
bool SameFolderName(const char* a, const char* b);
// True for a drive or share root, where a Delete with wildcards must not
// remove folders.
bool IsRootFolder(const char* folder);
// The temporary folders of TempMode: this prefix and a number.
constexpr char TEMP_FOLDER_PREFIX[] = "QuvSFX";
// A fresh name for a temporary folder: `tempPath` (with a backslash at its
// end), the prefix and a number of 32 random bits, so that no other process
// can guess it and make the folder first. `out` is NAME_SIZE bytes; false
// when the system gives no random bits or the name does not fit.
bool FormTempFolderName(const char* tempPath, char* out);
// True for a folder named like the ones FormTempFolderName makes: the prefix
// and a decimal number of at most ten digits.
bool IsTempFolderName(const char* path);
