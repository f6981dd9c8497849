// The script's actions on the system: setup programs, the temporary folder,
// deletion, shortcuts and the remembered destination.
#pragma once

#include <windows.h>

#include "run/script_parser.h"

// The key under HKEY_CURRENT_USER that holds one remembered destination per
// Path value of a script with SavePath.
constexpr char SAVED_PATHS_KEY[] = "Software\\Dorvex SFX";

// Starts a Setup (after the dialog) or Presetup (before extraction) command
// line with the module's own command-line tail appended. In TempMode a setup
// program is waited for, and a document given longer to be opened, before
// the folder can go away. A Presetup that names no existing file is skipped.
// A program that cannot be started, or a Setup path that a space cuts short
// and that names no existing file, fails the run with exit code 2; `silent`
// runs show no box for it.
void RunProgram(const char* commandLine, const char* commandTail, bool presetup, bool tempMode, bool silent);
// Makes a new folder of an unguessable name in the temporary folder, open to
// the user only, and puts it into the destination box. When none can be
// made the run ends with an error box and false is returned.
bool ChooseTempFolder(HWND dialog);
// At the end of the run: deletes the folder ChooseTempFolder made with all
// its contents when Install went into it, or else when it is still empty.
void RemoveTempFolder();
// Remembers `destination` for the next run of a script whose Path value
// resolved to `scriptDestination`.
void SaveDestination(const char* scriptDestination, const char* destination);
// Deletes what `mask` matches in the destination (the current folder). With
// `ask`, a mask with wildcards deletes nothing until the user has said yes
// to the question, which comes only when something matches.
void DeleteMatching(const char* mask, bool ask);
// A shell link from the six fields of a Shortcut command.
void CreateShortcut(const char (*fields)[SCRIPT_FIELD_SIZE]);
bool CreateShellLink(const char* target, const char* linkPath, const char* description,
                     const char* arguments, const char* icon);
// The path of a shell folder (CSIDL); empty when the system has none.
void SpecialFolderPath(int folderId, char* out);
