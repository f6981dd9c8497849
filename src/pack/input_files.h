// What the packer reads of its input tree: the kind, size, time, mode and
// identity of one path, the names in a folder, and where links lead.
// Implemented per platform (input_files_posix.cpp, input_files_win32.cpp).
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "archive/disk_file.h"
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
// A file of the listing, opened to be read. Between the listing and the
// reading its path may come to lead elsewhere: a link or a FIFO put in its
// place, another file renamed over it, a folder on the way swapped for a
// link. Reading it then would store a file that nobody gave, or wait for a
// writer forever. So the path is opened without waiting, and without
// following a link at its end unless the listing followed one there, and
// what opened must be a regular file with the identity the listing saw.
class ListedFile {
 public:
  ListedFile() = default;
  ~ListedFile() { Close(); }
  ListedFile(const ListedFile&) = delete;
  ListedFile& operator=(const ListedFile&) = delete;

  // `listed` may be null where the listing saw only a name: any regular
  // file is taken then. On failure either `changed` says what the path
  // leads to now ("a symbolic link", "a FIFO", "another file"...), or
  // `error` holds the system's error number.
  bool Open(const std::string& path, const InputInfo* listed, bool throughLink, std::string* changed, int* error);
  // Bytes read, fewer at the end; -1 on failure.
  int Read(void* buffer, int count) { return DiskFileOs::Read(handle_, buffer, count); }
  bool Rewind() { return DiskFileOs::Seek(handle_, 0, SEEK_FROM_BEGIN); }
  // Its size now, -1 when unknown; the position goes back to the start.
  int64_t Length() {
    int64_t length = DiskFileOs::Seek(handle_, 0, SEEK_FROM_END) ? DiskFileOs::Tell(handle_) : -1;
    return Rewind() ? length : -1;
  }
  void Close() {
    if (handle_ != INVALID_FILE) DiskFileOs::Close(handle_);
    handle_ = INVALID_FILE;
  }

 private:
  intptr_t handle_ = INVALID_FILE;
};

// What a symbolic link says, as written in it.
std::string ReadLinkText(const std::string& path);
// The system's text for an error number.
std::string SystemErrorText(int error);
