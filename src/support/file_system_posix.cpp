// File-system functions on POSIX. Names go through NativeName (the UTF-16 name
// wins, backslashes become slashes). Of the attributes only two have a POSIX
// meaning: the folder bit comes from stat, and read-only is the absence of
// write permission. Hidden, system and archive bits are not kept anywhere.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "support/file_system.h"
#include "support/native_name.h"
#include "support/path.h"
#include "support/text.h"

namespace {

// Seconds from 1601-01-01 to 1970-01-01, and 100-ns units per second.
constexpr int64_t EPOCH_DIFFERENCE = 11644473600LL;
constexpr uint64_t UNITS_PER_SECOND = 10000000;
constexpr mode_t WRITE_BITS = S_IWUSR | S_IWGRP | S_IWOTH;

// Room for a UTF-16 name of NAME_SIZE units in UTF-8.
constexpr size_t NATIVE_SIZE = 4 * NAME_SIZE;

timespec ToTimespec(FileTime t) {
  timespec ts;
  ts.tv_sec = static_cast<time_t>(static_cast<int64_t>(t / UNITS_PER_SECOND) - EPOCH_DIFFERENCE);
  ts.tv_nsec = static_cast<long>(t % UNITS_PER_SECOND) * 100;
  return ts;
}

FileTime FileTimeOrNone(const TimeFields* t) { return t != nullptr ? FieldsToFileTime64(t) : 0; }

// With TZ unset the C library looks at /etc/localtime again on every
// conversion (six system calls per extracted file). Naming the same zone
// file once makes it read the rules a single time.
void UseZoneOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  if (getenv("TZ") == nullptr) setenv("TZ", ":/etc/localtime", 0);
  tzset();
}

mode_t CurrentUmask() {
  // The only way to read the mask is to set it; the program has one thread.
  mode_t mask = umask(022);
  umask(mask);
  return mask;
}

}  // namespace

void FileTimeToFields(TimeFields* t, FileTime utc) {
  UseZoneOnce();
  time_t seconds =
      static_cast<time_t>(static_cast<int64_t>(utc / UNITS_PER_SECOND) - EPOCH_DIFFERENCE);
  tm local;
  if (localtime_r(&seconds, &local) == nullptr) {
    t->year = 0;
    return;
  }
  t->year = local.tm_year + 1900;
  t->month = local.tm_mon + 1;
  t->day = local.tm_mday;
  t->hour = local.tm_hour;
  t->minute = local.tm_min;
  // A leap second has no FILETIME form.
  t->second = local.tm_sec > 59 ? 59 : local.tm_sec;
  t->weekday = local.tm_wday;
  t->yearDay = YearDay(t->year, t->month, t->day);
  t->fraction = static_cast<uint32_t>(utc % UNITS_PER_SECOND);
}

FileTime FieldsToFileTime(const TimeFields* t) {
  if (!FieldsAreValid(t)) return 0;
  UseZoneOnce();
  tm local = {};
  local.tm_year = t->year - 1900;
  local.tm_mon = t->month - 1;
  local.tm_mday = t->day;
  local.tm_hour = t->hour;
  local.tm_min = t->minute;
  local.tm_sec = t->second;
  local.tm_isdst = -1;  // the zone's rule for that date decides
  time_t seconds = mktime(&local);
  int64_t since1601 = static_cast<int64_t>(seconds) + EPOCH_DIFFERENCE;
  if (since1601 < 0) return 0;
  return static_cast<FileTime>(since1601) * UNITS_PER_SECOND + t->fraction;
}

int MakeFolder(const char* name, const wchar* wide, uint32_t attributes) {
  char path[NATIVE_SIZE];
  if (!NativeName(name, wide, path, sizeof(path))) return 1;
  if (mkdir(path, 0777) != 0) return errno == ENOENT || errno == ENOTDIR ? 2 : 1;
  SetAttributesByName(name, wide, attributes);
  return 0;
}

void SetTimesByName(const char* name, const TimeFields* modified, const TimeFields* created,
                    const TimeFields* accessed) {
  (void)created;  // POSIX keeps no settable creation time
  if (WindowsVersion() == 0) return;
  char path[NATIVE_SIZE];
  if (!NativeName(name, nullptr, path, sizeof(path))) return;
  uint32_t attributes = GetAttributes(name, nullptr);
  bool wasReadOnly = attributes != INVALID_ATTRIBUTES && (attributes & ATTR_READONLY) != 0;
  if (wasReadOnly) ClearAttributes(name, nullptr);
  timespec times[2];
  times[0].tv_sec = times[1].tv_sec = 0;
  times[0].tv_nsec = times[1].tv_nsec = UTIME_OMIT;
  // A record that names no real time (FileTime 0) leaves that time alone.
  FileTime accessTime = FileTimeOrNone(accessed), writeTime = FileTimeOrNone(modified);
  if (accessTime != 0) times[0] = ToTimespec(accessTime);
  if (writeTime != 0) times[1] = ToTimespec(writeTime);
  utimensat(AT_FDCWD, path, times, 0);
  // Restored whether or not the times could be set: a failure must not cost
  // the folder its read-only attribute.
  if (wasReadOnly) SetAttributesByName(name, nullptr, attributes);
}

// The names that Windows keeps for devices are ordinary names here.
bool NamesDeviceFile(const char*, const wchar*) { return false; }

bool IsLink(const char* name, const wchar* wide) {
  char path[NATIVE_SIZE];
  struct stat info;
  if (!NativeName(name, wide, path, sizeof(path)) || lstat(path, &info) != 0 || !S_ISLNK(info.st_mode))
    return false;
  errno = ELOOP;  // the reason a caller may show
  return true;
}

bool Exists(const char* name, const wchar* wide) {
  return GetAttributes(name, wide) != INVALID_ATTRIBUTES;
}

uint32_t GetAttributes(const char* name, const wchar* wide) {
  char path[NATIVE_SIZE];
  if (!NativeName(name, wide, path, sizeof(path))) return INVALID_ATTRIBUTES;
  struct stat info;
  if (stat(path, &info) != 0 && lstat(path, &info) != 0) return INVALID_ATTRIBUTES;
  uint32_t attributes = S_ISDIR(info.st_mode) ? ATTR_DIRECTORY : ATTR_ARCHIVE;
  if ((info.st_mode & S_IWUSR) == 0) attributes |= ATTR_READONLY;
  return attributes;
}

bool SetAttributesByName(const char* name, const wchar* wide, uint32_t attributes) {
  char path[NATIVE_SIZE];
  if (!NativeName(name, wide, path, sizeof(path))) return false;
  struct stat info;
  if (stat(path, &info) != 0) return false;
  mode_t mode = info.st_mode & 07777;
  if ((attributes & ATTR_READONLY) != 0)
    mode &= ~WRITE_BITS;
  else if ((mode & S_IWUSR) == 0)
    mode |= S_IWUSR | (WRITE_BITS & ~CurrentUmask());
  if (mode == (info.st_mode & 07777)) return true;
  return chmod(path, mode) == 0;
}

bool SetUnixMode(const char* name, const wchar* wide, uint32_t mode) {
  char path[NATIVE_SIZE];
  if (!NativeName(name, wide, path, sizeof(path))) return false;
  struct stat info;
  if (lstat(path, &info) != 0 || S_ISLNK(info.st_mode)) return false;
  return chmod(path, static_cast<mode_t>(mode & 07777)) == 0;
}

bool DeleteByName(const char* name, const wchar* wide) {
  char path[NATIVE_SIZE];
  if (!NativeName(name, wide, path, sizeof(path))) return false;
  return unlink(path) == 0;
}

bool ReplaceByName(const char* from, const wchar* wideFrom, const char* to, const wchar* wideTo) {
  char source[NATIVE_SIZE], target[NATIVE_SIZE];
  return NativeName(from, wideFrom, source, sizeof(source)) && NativeName(to, wideTo, target, sizeof(target)) &&
         rename(source, target) == 0;
}

bool RenameFile(const char* from, const char* to) {
  char source[NATIVE_SIZE], target[NATIVE_SIZE];
  if (!NativeName(from, nullptr, source, sizeof(source)) ||
      !NativeName(to, nullptr, target, sizeof(target)))
    return false;
  // Like the system this was made for, never replace an existing target.
  if (renameat2(AT_FDCWD, source, AT_FDCWD, target, RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  struct stat info;
  if (lstat(target, &info) == 0) return false;
  return rename(source, target) == 0;
}

void FullPath(const char* name, char* out) {
  char path[NATIVE_SIZE];
  if (!NativeName(name, nullptr, path, sizeof(path))) {
    if (out != name) CopyTextBounded(out, name, NAME_SIZE);
    return;
  }
  // The absolute form without touching the file system beyond the current
  // folder: "." and ".." are resolved by name, links are not followed.
  char full[2 * NATIVE_SIZE];
  size_t length = 0;
  if (path[0] != '/') {
    if (getcwd(full, sizeof(full)) == nullptr) {
      if (out != name) CopyTextBounded(out, name, NAME_SIZE);
      return;
    }
    length = TextLength(full);
    if (length == 1) length = 0;  // the root: its separator comes with the first part
  }
  full[length] = 0;
  for (const char* p = path; *p != 0;) {
    while (*p == '/') p++;
    const char* end = p;
    while (*end != 0 && *end != '/') end++;
    size_t part = static_cast<size_t>(end - p);
    if (part == 0 || (part == 1 && p[0] == '.')) {
      // nothing to add
    } else if (part == 2 && p[0] == '.' && p[1] == '.') {
      while (length > 0 && full[length - 1] != '/') length--;
      if (length > 0) length--;
    } else {
      if (length + 1 + part + 1 > sizeof(full)) {
        if (out != name) CopyTextBounded(out, name, NAME_SIZE);
        return;
      }
      full[length++] = '/';
      for (size_t i = 0; i < part; i++) full[length++] = p[i];
    }
    full[length] = 0;
    p = end;
  }
  if (length == 0) {
    full[0] = '/';
    full[1] = 0;
    length = 1;
  }
  // A trailing separator of the name stays, as on the system this was made for.
  size_t nameLength = TextLength(path);
  if (nameLength > 0 && path[nameLength - 1] == '/' && full[length - 1] != '/' &&
      length + 1 < sizeof(full)) {
    full[length++] = '/';
    full[length] = 0;
  }
  if (length >= static_cast<size_t>(NAME_SIZE)) {
    if (out != name) CopyTextBounded(out, name, NAME_SIZE);
    return;
  }
  CopyText(out, full);
}
