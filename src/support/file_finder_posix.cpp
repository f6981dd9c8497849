// Directory search on POSIX: readdir over the folder of the search path, with
// the name part of the path as a wildcard mask matched the way the system this
// was made for matches it (case ignored, "*.*" matching every name). A name
// without wildcards is looked up directly, with the file system's own case
// rules. There are no 8.3 aliases, so the short name is always empty.
#include <dirent.h>
#include <sys/stat.h>

#include "support/file_finder.h"
#include "support/memory.h"
#include "support/native_name.h"
#include "support/path.h"
#include "support/text.h"
#include "support/wildcard.h"

namespace {

constexpr size_t NATIVE_SIZE = 4 * NAME_SIZE;
constexpr int64_t EPOCH_DIFFERENCE = 11644473600LL;

struct Search {
  DIR* dir;                   // null for the lookup of one name
  char folder[NATIVE_SIZE];   // native folder to read, "." when the path has none
  char pattern[NATIVE_SIZE];  // the mask
  char prefix[NATIVE_SIZE];   // the folder part as the caller wrote it
};

FileTime ToFileTime(const timespec& ts) {
  int64_t seconds = static_cast<int64_t>(ts.tv_sec) + EPOCH_DIFFERENCE;
  if (seconds < 0) return 0;
  return static_cast<FileTime>(seconds) * 10000000 + static_cast<FileTime>(ts.tv_nsec / 100);
}

// Fills the record for `found` (the name as the caller will see it) from the
// native path; false when it cannot be read or the name does not fit.
bool FillRecord(const Search* search, const char* native, const char* found, FindData* data) {
  struct stat info;
  if (stat(native, &info) != 0 && lstat(native, &info) != 0) return false;
  // A cut name would name another file.
  if (TextLength(search->prefix) + TextLength(found) >= static_cast<size_t>(NAME_SIZE))
    return false;
  CopyText(data->name, search->prefix);
  AppendText(data->name, found);
  data->shortName[0] = 0;
  data->attributes = S_ISDIR(info.st_mode) ? ATTR_DIRECTORY : ATTR_ARCHIVE;
  if ((info.st_mode & S_IWUSR) == 0) data->attributes |= ATTR_READONLY;
  data->isFolder = IsFolderAttribute(data->attributes);
  data->writeTime = ToFileTime(info.st_mtim);
  data->accessTime = ToFileTime(info.st_atim);
  // POSIX has no creation time; the modification time is the nearest truth.
  data->creationTime = data->writeTime;
  data->size = S_ISDIR(info.st_mode) ? 0 : static_cast<uint64_t>(info.st_size);
  return true;
}

bool JoinNative(const char* folder, const char* name, char* out) {
  size_t folderLength = TextLength(folder), nameLength = TextLength(name);
  if (folderLength + 1 + nameLength + 1 > NATIVE_SIZE) return false;
  CopyText(out, folder);
  if (folderLength == 0 || folder[folderLength - 1] != '/') AppendText(out, "/");
  AppendText(out, name);
  return true;
}

// The next directory entry that matches and can be described, or false.
bool ReadMatching(Search* search, FindData* data) {
  for (;;) {
    dirent* entry = readdir(search->dir);
    if (entry == nullptr) return false;
    if (!WildcardMatch(search->pattern, entry->d_name)) continue;
    char native[NATIVE_SIZE];
    if (!JoinNative(search->folder, entry->d_name, native)) continue;
    if (FillRecord(search, native, entry->d_name, data)) return true;
  }
}

void Release(Search* search) {
  if (search->dir != nullptr) closedir(search->dir);
  HeapRelease(search);
}

intptr_t StartSearch(const char* path, const wchar* widePath, FindData* data) {
  Search* search = static_cast<Search*>(HeapAllocateOrExit(sizeof(Search)));
  search->dir = nullptr;
  // The caller's form (UTF-8, separators as written) and the native form
  // differ only in their separators, so one offset splits both.
  char caller[NATIVE_SIZE], native[NATIVE_SIZE];
  bool fits = NativeName(path, widePath, native, sizeof(native));
  if (fits) {
    if (widePath != nullptr && widePath[0] != 0)
      fits = WideToAnsi(widePath, caller, sizeof(caller));
    else
      CopyTextBounded(caller, path, sizeof(caller));
  }
  const char* slash = fits ? FindLastChar(native, '/') : nullptr;
  size_t split = slash != nullptr ? static_cast<size_t>(slash - native) + 1 : 0;
  if (!fits || native[split] == 0) {
    Release(search);
    return -1;
  }
  CopyBytes(search->prefix, caller, split);
  search->prefix[split] = 0;
  CopyText(search->pattern, native + split);
  if (split == 0) {
    CopyText(search->folder, ".");
  } else {
    CopyBytes(search->folder, native, split);
    // Keep the separator of the root alone.
    search->folder[split > 1 ? split - 1 : split] = 0;
  }

  if (!ContainsWildcards(search->pattern, nullptr)) {
    if (FillRecord(search, native, caller + split, data)) return reinterpret_cast<intptr_t>(search);
    Release(search);
    return -1;
  }
  search->dir = opendir(search->folder);
  if (search->dir == nullptr || !ReadMatching(search, data)) {
    Release(search);
    return -1;
  }
  return reinterpret_cast<intptr_t>(search);
}

}  // namespace

intptr_t FindFirstOrNext(intptr_t handle, const char* path, const wchar* widePath, FindData* data) {
  if (handle == -1) return StartSearch(path, widePath, data);
  Search* search = reinterpret_cast<Search*>(handle);
  if (search->dir == nullptr || !ReadMatching(search, data)) return -1;
  return handle;
}

void EndFileSearch(intptr_t handle) {
  if (handle != -1) Release(reinterpret_cast<Search*>(handle));
}
