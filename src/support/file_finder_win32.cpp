// Directory search on Windows: FindFirstFileW/FindNextFileW on the NT family,
// the ANSI functions elsewhere.
#include <windows.h>

#include "support/file_finder.h"
#include "support/memory.h"
#include "support/path.h"
#include "support/text.h"

namespace {

// The two 32-bit halves joined into one count; high 1 and low 5 give 4294967301.
FileTime FromFiletime(const FILETIME& ft) {
  return (static_cast<FileTime>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

// Shared by the wide and ANSI records, whose detail fields have the same names; the callers fill
// the name fields.
template <class FindDataT>
void CopyDetails(const FindDataT& found, FindData* data) {
  data->attributes = found.dwFileAttributes;
  data->isFolder = IsFolderAttribute(data->attributes);
  data->creationTime = FromFiletime(found.ftCreationTime);
  data->accessTime = FromFiletime(found.ftLastAccessTime);
  data->writeTime = FromFiletime(found.ftLastWriteTime);
  data->size = (static_cast<uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
}

// The full names of found entries are built from the search path's folder
// part and the found name; an entry whose full name does not fit is passed
// over, since a cut name would name another file.
bool FillWide(const wchar* path, const WIN32_FIND_DATAW& found, FindData* data) {
  const wchar* foundName = reinterpret_cast<const wchar*>(found.cFileName);
  size_t folderLength = static_cast<size_t>(NameStartWide(path) - path);
  // The folder length plus the found name must stay below NAME_SIZE so the terminator fits: 5 and
  // 10 give 15.
  if (folderLength + WideLength(foundName) >= static_cast<size_t>(NAME_SIZE)) return false;
  wchar full[NAME_SIZE];
  CopyWideLimited(full, path, folderLength);
  CopyWide(full + folderLength, foundName);
  // An entry whose full name has no ANSI form is passed over like one that is too long.
  if (!WideToAnsi(full, data->name, NAME_SIZE)) return false;
  WideToAnsi(reinterpret_cast<const wchar*>(found.cAlternateFileName), data->shortName, NAME_SIZE);
  CopyDetails(found, data);
  return true;
}

bool FillAnsi(const char* path, const WIN32_FIND_DATAA& found, FindData* data) {
  size_t folderLength = static_cast<size_t>(NameStart(path) - path);
  // The same length rule as FillWide, counted in bytes of the ANSI path.
  if (folderLength + TextLength(found.cFileName) >= static_cast<size_t>(NAME_SIZE)) return false;
  CopyBytes(data->name, path, folderLength);
  CopyText(data->name + folderLength, found.cFileName);
  CopyTextBounded(data->shortName, found.cAlternateFileName, NAME_SIZE);
  CopyDetails(found, data);
  return true;
}

intptr_t FindWide(intptr_t handle, const char* path, const wchar* widePath, FindData* data) {
  wchar wide[NAME_SIZE];
  // The UTF-16 name wins when given. An ANSI name that cannot be converted ends the call before
  // any search is opened.
  if (widePath != nullptr && widePath[0] != 0)
    CopyWideBounded(wide, widePath, NAME_SIZE);
  else if (!AnsiToWide(path, wide, NAME_SIZE))
    return -1;
  // Only a search started here is closed here on failure; a continued handle stays the caller's
  // until EndFileSearch.
  bool started = handle == -1;
  WIN32_FIND_DATAW found;
  if (started) {
    HANDLE h = FindFirstFileW(reinterpret_cast<const wchar_t*>(wide), &found);
    if (h == INVALID_HANDLE_VALUE) return -1;
    handle = reinterpret_cast<intptr_t>(h);
  } else if (!FindNextFileW(reinterpret_cast<HANDLE>(handle), &found)) {
    return -1;
  }
  // Entries that cannot be described are skipped, so one call may read several entries before it
  // returns.
  while (!FillWide(wide, found, data)) {
    if (!FindNextFileW(reinterpret_cast<HANDLE>(handle), &found)) {
      // The caller never saw a handle that this call opened.
      if (started) FindClose(reinterpret_cast<HANDLE>(handle));
      return -1;
    }
  }
  return handle;
}

intptr_t FindAnsi(intptr_t handle, const char* path, const wchar* widePath, FindData* data) {
  char ansi[NAME_SIZE];
  // Here the ANSI name wins, the reverse of FindWide; the UTF-16 one is converted only when the
  // ANSI name is empty.
  if (path != nullptr && path[0] != 0)
    CopyTextBounded(ansi, path, NAME_SIZE);
  else if (!WideToAnsi(WideOrEmpty(widePath), ansi, NAME_SIZE))
    return -1;
  bool started = handle == -1;
  WIN32_FIND_DATAA found;
  if (started) {
    HANDLE h = FindFirstFileA(ansi, &found);
    if (h == INVALID_HANDLE_VALUE) return -1;
    handle = reinterpret_cast<intptr_t>(h);
  } else if (!FindNextFileA(reinterpret_cast<HANDLE>(handle), &found)) {
    return -1;
  }
  while (!FillAnsi(ansi, found, data)) {
    if (!FindNextFileA(reinterpret_cast<HANDLE>(handle), &found)) {
      if (started) FindClose(reinterpret_cast<HANDLE>(handle));
      return -1;
    }
  }
  return handle;
}

}  // namespace

// Either branch returns the system's find handle itself, so EndFileSearch closes both kinds with
// FindClose.
intptr_t FindFirstOrNext(intptr_t handle, const char* path, const wchar* widePath, FindData* data) {
  return WindowsVersion() != 0 ? FindWide(handle, path, widePath, data)
                               : FindAnsi(handle, path, widePath, data);
}

// -1 marks no open search, so there is nothing to close.
void EndFileSearch(intptr_t handle) {
  if (handle != -1) FindClose(reinterpret_cast<HANDLE>(handle));
}
