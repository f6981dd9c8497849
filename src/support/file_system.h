// Times, folders, attributes and deletion on the file system.
//
// Functions that take an ANSI and a UTF-16 name use the wide system call when
// the system is of the NT family and the UTF-16 name is given and not empty,
// else the ANSI call. None of them reports errors; callers decide.
#pragma once

#include "support/types.h"

// Broken-down local date and time; year 0 means unset.
struct TimeFields {
  int year;
  int month;
  int day;
  int hour;
  int minute;
  int second;
  uint32_t fraction;  // part of a second in 100-ns units
  int weekday;        // set only by FileTimeToFields
  int yearDay;        // set only by FileTimeToFields
};

// FILETIME as one 64-bit count of 100-ns units since 1601-01-01 UTC.
using FileTime = uint64_t;

void DosToFields(TimeFields* t, uint32_t dos);
uint32_t FieldsToDos(const TimeFields* t);
// Fills the record with the local time of `utc`.
void FileTimeToFields(TimeFields* t, FileTime utc);
// The fields as local time, returned as UTC; 0 when the record is not a valid
// date and time from 1601 on (header times are outside input).
FileTime FieldsToFileTime(const TimeFields* t);
FileTime FieldsToFileTime64(const TimeFields* t);  // 0 for an unset record
bool SameTime(const TimeFields* a, const TimeFields* b);
bool IsNewer(const TimeFields* a, const TimeFields* b);
bool IsNewerOrSame(const TimeFields* a, const TimeFields* b);
bool IsLeapYear(int year);
// For the back ends: days of a month (0 outside 1 to 12), the day of the year
// counted from 0, and whether a record can be converted to a FileTime.
int DaysInMonth(int year, int month);
int YearDay(int year, int month, int day);
bool FieldsAreValid(const TimeFields* t);

// 0 made; 2 a folder on the way is missing; 1 other failure (it exists, say).
int MakeFolder(const char* name, const wchar* wide, uint32_t attributes);
void MakePath(const char* path, const wchar* wide, bool skipLast);
// The last component names a device (NamesDevice in the form the system
// calls use): what is written there reaches the device.
bool NamesDeviceFile(const char* name, const wchar* wide);
// A symbolic link or other reparse point: the name itself, not what it leads to.
bool IsLink(const char* name, const wchar* wide);
// True when a folder on the way of the path is a link (the path itself too
// with withLast). The first `trusted` units of the form the system calls use
// (the UTF-16 one when given) are not looked at: the destination the user
// chose may be reached through links.
bool LinkOnTheWay(const char* path, const wchar* wide, size_t trusted, bool withLast);
void SetTimesByName(const char* name, const TimeFields* modified, const TimeFields* created,
                    const TimeFields* accessed);
bool Exists(const char* name, const wchar* wide);
uint32_t GetAttributes(const char* name, const wchar* wide);
bool IsFolderAttribute(uint32_t attributes);
bool SetAttributesByName(const char* name, const wchar* wide, uint32_t attributes);
bool ClearAttributes(const char* name, const wchar* wide);
bool DeleteByName(const char* name, const wchar* wide);
bool RenameFile(const char* from, const char* to);
// Moves `from` to `to` in one step, replacing what is at `to` (a file, or a
// link itself, never what it leads to), read-only or not.
bool ReplaceByName(const char* from, const wchar* wideFrom, const char* to, const wchar* wideTo);
// Sets the permission bits of a Unix mode on a file or folder (never through a
// symbolic link). False where the system has no such modes.
bool SetUnixMode(const char* name, const wchar* wide, uint32_t mode);
// Full path name into a NAME_SIZE buffer that may be `name` itself.
void FullPath(const char* name, char* out);
