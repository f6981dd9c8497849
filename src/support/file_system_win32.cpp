// File-system functions on Windows. The wide call is used on the NT family
// when the UTF-16 name is not empty, the ANSI call otherwise.
#include <windows.h>

#include "support/file_system.h"
#include "support/memory.h"
#include "support/path.h"
#include "support/text.h"

namespace {

// True only when WindowsVersion() is nonzero and the UTF-16 name has at least one unit, so an
// empty or null UTF-16 name falls back to the ANSI one.
bool UseWide(const wchar* wide) { return WindowsVersion() != 0 && wide != nullptr && wide[0] != 0; }

// Reinterprets the UTF-16 units for the W calls without converting or copying them.
const wchar_t* W(const wchar* s) { return reinterpret_cast<const wchar_t*>(s); }

// Splits the 64-bit count into two halves: 0x0000000100000002 gives dwHighDateTime 1 and
// dwLowDateTime 2, and FromFiletime joins them back.
FILETIME ToFiletime(FileTime t) {
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(t);
  ft.dwHighDateTime = static_cast<DWORD>(t >> 32);
  return ft;
}

FileTime FromFiletime(const FILETIME& ft) {
  return (static_cast<FileTime>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

// A null record becomes 0, which SetTimesByName reads as leave this time alone.
FileTime FileTimeOrNone(const TimeFields* t) { return t != nullptr ? FieldsToFileTime64(t) : 0; }

}  // namespace

// Converts the UTC count to local time and breaks it into fields. When either conversion fails,
// only year is set, to 0, and the other fields keep their old values.
void FileTimeToFields(TimeFields* t, FileTime utc) {
  FILETIME universal = ToFiletime(utc), local;
  SYSTEMTIME s;
  if (!FileTimeToLocalFileTime(&universal, &local) || !FileTimeToSystemTime(&local, &s)) {
    t->year = 0;
    return;
  }
  t->year = s.wYear;
  t->month = s.wMonth;
  t->day = s.wDay;
  t->hour = s.wHour;
  t->minute = s.wMinute;
  t->second = s.wSecond;
  t->weekday = s.wDayOfWeek;
  t->yearDay = YearDay(t->year, t->month, t->day);
  // With the milliseconds zeroed, converting back gives the start of the local second, and the
  // low-word difference is the remainder in 100 ns units (5000000 for half a second). That stays
  // below 10^7, so the unsigned subtraction is right even when the low word wrapped.
  s.wMilliseconds = 0;
  FILETIME whole;
  SystemTimeToFileTime(&s, &whole);
  t->fraction = local.dwLowDateTime - whole.dwLowDateTime;
}

// Inverse of FileTimeToFields: returns the UTC count, or 0 when the record is invalid or any
// conversion fails.
FileTime FieldsToFileTime(const TimeFields* t) {
  // SystemTimeToFileTime refuses such records and would leave its output
  // unset.
  if (!FieldsAreValid(t)) return 0;
  SYSTEMTIME s;
  s.wYear = static_cast<WORD>(t->year);
  s.wMonth = static_cast<WORD>(t->month);
  // SystemTimeToFileTime ignores the day of the week, so 0 is enough.
  s.wDayOfWeek = 0;
  s.wDay = static_cast<WORD>(t->day);
  s.wHour = static_cast<WORD>(t->hour);
  s.wMinute = static_cast<WORD>(t->minute);
  s.wSecond = static_cast<WORD>(t->second);
  s.wMilliseconds = 0;
  FILETIME local, universal;
  if (!SystemTimeToFileTime(&s, &local)) return 0;
  // A SYSTEMTIME holds nothing finer than milliseconds, so the fraction is added afterwards in 100
  // ns units, before the local-to-UTC step.
  local = ToFiletime(FromFiletime(local) + t->fraction);
  if (!LocalFileTimeToFileTime(&local, &universal)) return 0;
  return FromFiletime(universal);
}

// Returns 0 when the folder is made and 2 when the system reports the file or path not found. Any
// other failure returns 1, as does a stream or device name, which is refused before the system is
// asked.
int MakeFolder(const char* name, const wchar* wide, uint32_t attributes) {
  if (UseWide(wide) ? NamesStreamOrDevice(wide) : NamesStreamOrDevice(name)) return 1;
  BOOL made = UseWide(wide) ? CreateDirectoryW(W(wide), nullptr) : CreateDirectoryA(name, nullptr);
  if (made) {
    SetAttributesByName(name, wide, attributes);
    return 0;
  }
  DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? 2 : 1;
}

void SetTimesByName(const char* name, const TimeFields* modified, const TimeFields* created,
                    const TimeFields* accessed) {
  // Nothing happens when WindowsVersion() is 0; from here on, only the ANSI name is used.
  if (WindowsVersion() == 0) return;
  uint32_t attributes = GetAttributes(name, nullptr);
  bool wasReadOnly = attributes != INVALID_ATTRIBUTES && (attributes & ATTR_READONLY) != 0;
  // An open for GENERIC_WRITE fails on a read-only file, so the attribute is cleared first and its
  // old value kept.
  if (wasReadOnly) ClearAttributes(name, nullptr);
  // Folders open only with backup semantics.
  HANDLE handle = CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    // A record that names no real time (FileTime 0) leaves that time alone.
    FileTime times[3] = {FileTimeOrNone(created), FileTimeOrNone(accessed),
                         FileTimeOrNone(modified)};
    FILETIME converted[3];
    for (int i = 0; i < 3; i++) converted[i] = ToFiletime(times[i]);
    // SetFileTime takes creation, last access and last write in that order, matching the array; a
    // null pointer keeps that time.
    SetFileTime(handle, times[0] != 0 ? &converted[0] : nullptr,
                times[1] != 0 ? &converted[1] : nullptr, times[2] != 0 ? &converted[2] : nullptr);
    CloseHandle(handle);
  }
  // Restored whether or not the folder could be opened: a failure must not
  // cost it its read-only attribute.
  if (wasReadOnly) SetAttributesByName(name, nullptr, attributes);
}

// Reports false for every call; no mode is set here.
bool SetUnixMode(const char*, const wchar*, uint32_t) { return false; }

// Sets the last error so that a following GetLastError reads as an invalid name.
bool NamesDeviceFile(const char* name, const wchar* wide) {
  if (!(UseWide(wide) ? NamesDevice(wide) : NamesDevice(name))) return false;
  SetLastError(ERROR_INVALID_NAME);
  return true;
}

// A failed lookup counts as no link; any reparse point counts as one.
bool IsLink(const char* name, const wchar* wide) {
  uint32_t attributes = GetAttributes(name, wide);
  return attributes != INVALID_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool Exists(const char* name, const wchar* wide) {
  return GetAttributes(name, wide) != INVALID_ATTRIBUTES;
}

uint32_t GetAttributes(const char* name, const wchar* wide) {
  return UseWide(wide) ? GetFileAttributesW(W(wide)) : GetFileAttributesA(name);
}

bool SetAttributesByName(const char* name, const wchar* wide, uint32_t attributes) {
  return (UseWide(wide) ? SetFileAttributesW(W(wide), attributes)
                        : SetFileAttributesA(name, attributes)) != 0;
}

bool DeleteByName(const char* name, const wchar* wide) {
  return (UseWide(wide) ? DeleteFileW(W(wide)) : DeleteFileA(name)) != 0;
}

// Uses the ANSI names only, and MoveFileA without flags fails when the target exists.
bool RenameFile(const char* from, const char* to) { return MoveFileA(from, to) != 0; }

bool ReplaceByName(const char* from, const wchar* wideFrom, const char* to, const wchar* wideTo) {
  // A read-only target refuses to be replaced.
  ClearAttributes(to, wideTo);
  // The wide call is taken only when both UTF-16 names are usable; otherwise both ANSI names go to
  // MoveFileExA.
  if (UseWide(wideFrom) && UseWide(wideTo))
    return MoveFileExW(W(wideFrom), W(wideTo), MOVEFILE_REPLACE_EXISTING) != 0;
  return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) != 0;
}

// out must hold NAME_SIZE bytes and may be the same buffer as name.
void FullPath(const char* name, char* out) {
  char buffer[NAME_SIZE];
  char* filePart;
  DWORD length = GetFullPathNameA(name, NAME_SIZE, buffer, &filePart);
  // A result of NAME_SIZE or more is the size needed, and the buffer holds
  // nothing usable: keep the name as given then, as for a failure.
  if (length == 0 || length >= static_cast<DWORD>(NAME_SIZE)) {
    if (out != name) CopyTextBounded(out, name, NAME_SIZE);
    return;
  }
  // length is below NAME_SIZE here, so the text and its terminator fit out.
  CopyText(out, buffer);
}
