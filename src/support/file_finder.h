// Directory search behind one interface for ANSI and wide names.
#pragma once

#include "support/file_system.h"

struct FindData {
  char name[NAME_SIZE];       // folder part of the search path + found name
  char shortName[NAME_SIZE];  // 8.3 alias, empty when the system gives none
  uint32_t attributes;
  bool isFolder;
  FileTime creationTime;
  FileTime accessTime;
  FileTime writeTime;
  uint64_t size;
};

class FileFinder {
 public:
  FileFinder();
  ~FileFinder();
  FileFinder(const FileFinder&) = delete;
  FileFinder& operator=(const FileFinder&) = delete;

  void SetSearchPath(const char* path);
  // The next entry matching the search path, never "." or "..".
  bool NextEntry(FindData* data);
  // Exactly one entry by name; false for a name with wildcards.
  static bool FindOne(const char* name, const wchar* wideName, FindData* data);

 private:
  char searchPath_[NAME_SIZE];
  wchar wideSearchPath_[NAME_SIZE];
  bool firstCall_;
  intptr_t handle_;  // -1 when no search is open
};

// Starts (handle -1) or continues a search; returns the search handle, or -1
// when nothing (more) was found. Implemented by the platform back end.
intptr_t FindFirstOrNext(intptr_t handle, const char* path, const wchar* widePath, FindData* data);
void EndFileSearch(intptr_t handle);
