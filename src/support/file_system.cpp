// File-system functions, portable part: time records and MS-DOS times, and the
// folder walk of MakePath. The system calls are in the platform back ends.
#include "support/file_system.h"

#include "support/memory.h"
#include "support/path.h"
#include "support/text.h"

namespace {

constexpr int DAYS_IN_MONTH[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

}  // namespace

void DosToFields(TimeFields* t, uint32_t dos) {
  t->second = static_cast<int>(dos & 0x1F) * 2;
  t->minute = static_cast<int>((dos >> 5) & 0x3F);
  t->hour = static_cast<int>((dos >> 11) & 0x1F);
  t->day = static_cast<int>((dos >> 16) & 0x1F);
  t->month = static_cast<int>((dos >> 21) & 0x0F);
  t->year = static_cast<int>(dos >> 25) + 1980;
  t->fraction = 0;
}

uint32_t FieldsToDos(const TimeFields* t) {
  // Unsigned throughout: a year before 1980 wraps instead of shifting a
  // negative number.
  return (static_cast<uint32_t>(t->minute) << 5) | (static_cast<uint32_t>(t->second) >> 1) |
         (static_cast<uint32_t>(t->hour) << 11) | (static_cast<uint32_t>(t->day) << 16) |
         (static_cast<uint32_t>(t->month) << 21) | (static_cast<uint32_t>(t->year - 1980) << 25);
}

int DaysInMonth(int year, int month) {
  if (month < 1 || month > 12) return 0;
  return DAYS_IN_MONTH[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}

int YearDay(int year, int month, int day) {
  int days = day - 1;
  for (int m = 1; m < month && m <= 12; m++) days += DAYS_IN_MONTH[m - 1];
  if (month > 2 && IsLeapYear(year)) days++;
  return days;
}

bool FieldsAreValid(const TimeFields* t) {
  return t->year >= 1601 && t->year <= 30827 && t->month >= 1 && t->month <= 12 && t->day >= 1 &&
         t->day <= DaysInMonth(t->year, t->month) && t->hour >= 0 && t->hour <= 23 &&
         t->minute >= 0 && t->minute <= 59 && t->second >= 0 && t->second <= 59;
}

FileTime FieldsToFileTime64(const TimeFields* t) { return t->year == 0 ? 0 : FieldsToFileTime(t); }

bool SameTime(const TimeFields* a, const TimeFields* b) {
  return a->year == b->year && a->month == b->month && a->day == b->day && a->hour == b->hour &&
         a->minute == b->minute && a->second == b->second && a->fraction == b->fraction;
}

bool IsNewer(const TimeFields* a, const TimeFields* b) {
  return FieldsToFileTime64(a) > FieldsToFileTime64(b);
}

bool IsNewerOrSame(const TimeFields* a, const TimeFields* b) {
  return IsNewer(a, b) || SameTime(a, b);
}

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

bool IsFolderAttribute(uint32_t attributes) {
  return attributes != INVALID_ATTRIBUTES && (attributes & ATTR_DIRECTORY) != 0;
}

bool ClearAttributes(const char* name, const wchar* wide) {
  return SetAttributesByName(name, wide, 0);
}

namespace {

// Calls visit(ansiPrefix, widePrefix, length) for each folder on the way of a
// path: the name up to each backslash, where length counts the units of the
// form followed (the UTF-16 one when given). Stops when visit returns false.
template <class Visit>
bool ForEachFolderOnTheWay(const char* path, const wchar* wide, Visit visit) {
  bool followWide = wide != nullptr && wide[0] != 0;
  const char* ansi = path;  // steps one character while the wide index steps one unit
  for (size_t index = 0; index < static_cast<size_t>(NAME_SIZE); index++) {
    wchar c = followWide ? wide[index] : static_cast<wchar>(static_cast<uint8_t>(*ansi));
    if (c == 0) break;
    if (c == '\\') {
      // A double-byte text can have up to two bytes per step.
      char ansiPrefix[2 * NAME_SIZE];
      wchar widePrefix[NAME_SIZE];
      if (followWide) {
        CopyBytes(widePrefix, wide, index * sizeof(wchar));
        widePrefix[index] = 0;
      }
      size_t length = static_cast<size_t>(ansi - path);
      if (*ansi != 0 || !followWide) {
        CopyBytes(ansiPrefix, path, length);
        ansiPrefix[length] = 0;
      } else {
        WideToAnsi(widePrefix, ansiPrefix, sizeof(ansiPrefix));
      }
      if (!visit(ansiPrefix, followWide ? widePrefix : nullptr, followWide ? index : length)) return false;
    }
    if (*ansi != 0) ansi = NextChar(ansi);
  }
  return true;
}

}  // namespace

void MakePath(const char* path, const wchar* wide, bool skipLast) {
  ForEachFolderOnTheWay(path, wide, [](const char* ansiPrefix, const wchar* widePrefix, size_t) {
    // Failures are expected: existing folders, and "C:" before the first
    // backslash.
    MakeFolder(ansiPrefix, widePrefix, 0);
    return true;
  });
  if (!skipLast) {
    char last = *LastCharStart(path);
    if (last != '\\' && last != '/') MakeFolder(path, wide, 0);
  }
}

bool LinkOnTheWay(const char* path, const wchar* wide, size_t trusted, bool withLast) {
  bool clear = ForEachFolderOnTheWay(path, wide, [trusted](const char* ansiPrefix, const wchar* widePrefix,
                                                           size_t length) {
    return length < trusted || !IsLink(ansiPrefix, widePrefix);
  });
  return !clear || (withLast && IsLink(path, wide));
}
