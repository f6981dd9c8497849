// What the packer reads of its input tree: the kind, size, time, mode and
// identity of one path, the names in a folder, and where links lead.
// Implemented per platform (input_files_posix.cpp, input_files_win32.cpp).
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "support/file_system.h"

enum class InputKind { File, Folder, Link, Special, Missing };

struct InputInfo {
  InputKind kind = InputKind::Missing;
  const char* specialKind = "";  // for Special: "FIFO", "socket" or "device"
  uint64_t size = 0;
  FileTime writeTime = 0;
  uint32_t unixMode = 0;  // st_mode with the file type; 0 where the system has none
  bool readOnly = false;
  uint64_t device = 0;  // identity of the file; both 0 where unknown
  uint64_t inode = 0;
  int error = 0;  // the system's error number when Missing
};

// Reads one path; a final symbolic link is followed only with `followLink`.
InputInfo ReadInputInfo(const std::string& path, bool followLink);
// The names in a folder (not "." and ".."), as the file system holds them.
bool ListFolder(const std::string& path, std::vector<std::string>& names, int* error);
// The absolute path with every link resolved; false (and the error number)
// for a dangling link, a loop or a missing path.
bool ResolveRealPath(const std::string& path, std::string& out, int* error);
// What a symbolic link says, as written in it.
std::string ReadLinkText(const std::string& path);
// The system's text for an error number.
std::string SystemErrorText(int error);
