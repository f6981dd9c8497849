// Pure functions on file names and paths: no allocation, no file system.
//
// Both the backslash and the slash are separators unless a function says
// otherwise. ANSI texts are walked by the multi-byte rule (support/text.h);
// UTF-16 texts one unit at a time. Results point into the caller's text.
#pragma once

#include "support/types.h"

bool IsSeparator(int c);
bool IsColon(int c);
char* NameStart(const char* path);
wchar* NameStartWide(const wchar* path);
char* LastCharStart(const char* text);
char* ExtensionStart(const char* path);  // null when the name part has no dot
bool HasExtension(const char* path, const char* ext);
bool ContainsWildcards(const char* name, const wchar* wideName);
void CopyFolderPart(const char* path, char* out);
void CutNamePart(char* path);
// Appends a backslash when the text is empty or does not end with one; the
// buffer holds `size` bytes and the text is left alone when there is no room.
void EnsureTrailingBackslash(char* text, size_t size);
char* VolumeNumberEnd(const char* name);
bool IsValidName(const char* name);
bool IsValidName(const wchar* name);
void ReplaceBadChars(char* name, bool strict);
char* SlashesToBackslashes(char* src, char* out, size_t outSize);
bool StartsWithDriveLetter(const char* path);
void RootOfPath(const char* path, char* out);
uint32_t SplitVersionSuffix(char* name, wchar* wideName, bool cut);
// The part of an archived name that may be created below the destination.
// `out` (may be null, may be `path`) receives at most 1023 characters.
const char* StripToRelative(const char* path, char* out);
const wchar* StripToRelativeWide(const wchar* path, wchar* out);
// A last component that names a device of Windows, from any folder: "CON",
// "nul.txt", "Com1.log", "LPT9 .x".
bool NamesDevice(const char* name);
bool NamesDevice(const wchar* name);
// A last component that Windows would not create as a plain file or folder:
// a device name or a name with a colon (a stream of the file before it). A
// leading drive letter is allowed.
bool NamesStreamOrDevice(const char* name);
bool NamesStreamOrDevice(const wchar* name);
