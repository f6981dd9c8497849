/*
 * Reads the input tree through POSIX calls. ReadInputInfo turns stat or lstat results into an
 * InputInfo. ListedFile::Open reopens a listed path and accepts it only if it is still a regular
 * file with the device and inode the listing recorded. The remaining functions list folders,
 * resolve real paths, read link text and turn error numbers into text.
 */
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "pack/input_files.h"

namespace {

// Seconds from 1601-01-01 to 1970-01-01.
constexpr int64_t EPOCH_DIFFERENCE = 11644473600LL;

// Converts Unix seconds to 100-nanosecond units counted from 1601. For example, tv_sec 0 gives
// 11644473600 * 10^7; any time before 1601 gives 0.
FileTime ToFileTime(const timespec& ts) {
  int64_t seconds = static_cast<int64_t>(ts.tv_sec) + EPOCH_DIFFERENCE;
  if (seconds < 0) return 0;
  return static_cast<FileTime>(seconds) * 10000000 + static_cast<FileTime>(ts.tv_nsec / 100);
}

// Anything that is neither a FIFO nor a socket is called a device.
const char* SpecialKind(mode_t mode) {
  return S_ISFIFO(mode) ? "FIFO" : S_ISSOCK(mode) ? "socket" : "device";
}

}  // namespace

InputInfo ReadInputInfo(const std::string& path, bool followLink) {
  InputInfo info;
  struct stat st;
  // On failure the kind stays Missing and only error is set.
  if ((followLink ? stat(path.c_str(), &st) : lstat(path.c_str(), &st)) != 0) {
    info.error = errno;
    return info;
  }
  if (S_ISREG(st.st_mode)) {
    info.kind = InputKind::File;
  } else if (S_ISDIR(st.st_mode)) {
    info.kind = InputKind::Folder;
  } else if (S_ISLNK(st.st_mode)) {
    info.kind = InputKind::Link;
  } else {
    info.kind = InputKind::Special;
    info.specialKind = SpecialKind(st.st_mode);
  }
  // Only regular files report a size; folders, links and special files get 0.
  info.size = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
  info.writeTime = ToFileTime(st.st_mtim);
  info.unixMode = static_cast<uint32_t>(st.st_mode);
  // Only the owner's write bit decides readOnly.
  info.readOnly = (st.st_mode & S_IWUSR) == 0;
  info.device = static_cast<uint64_t>(st.st_dev);
  info.inode = static_cast<uint64_t>(st.st_ino);
  return info;
}

bool ListedFile::Open(const std::string& path, const InputInfo* listed, bool throughLink, std::string* changed,
                      int* error) {
  Close();
  changed->clear();
  *error = 0;
  // O_NONBLOCK keeps a FIFO from waiting for a writer, and O_NOFOLLOW makes a final link fail with
  // ELOOP.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (throughLink ? 0 : O_NOFOLLOW));
  if (fd < 0) {
    if (errno == ELOOP && !throughLink)
      *changed = "a symbolic link";
    else
      *error = errno;
    return false;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    *error = errno;
  } else if (S_ISDIR(st.st_mode)) {
    *changed = "a folder";
  } else if (!S_ISREG(st.st_mode)) {
    *changed = std::string("a ") + SpecialKind(st.st_mode);
  } else if (listed != nullptr && (static_cast<uint64_t>(st.st_dev) != listed->device ||
                                   static_cast<uint64_t>(st.st_ino) != listed->inode)) {
    *changed = "another file";
  } else {
    // Blocking is restored so that later reads wait for data as usual.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    handle_ = fd;
    return true;
  }
  // Every rejected descriptor is closed here, so nothing leaks on failure.
  close(fd);
  return false;
}

bool ListFolder(const std::string& path, std::vector<std::string>& names, int* error) {
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) {
    *error = errno;
    return false;
  }
  // Names are appended; the vector is not cleared first.
  while (dirent* entry = readdir(dir)) {
    if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) names.push_back(entry->d_name);
  }
  closedir(dir);
  return true;
}

bool ResolveRealPath(const std::string& path, std::string& out, int* error) {
  // With a null buffer realpath allocates the result, which is freed after it is copied.
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) {
    *error = errno;
    return false;
  }
  out = real;
  free(real);
  return true;
}

std::string ReadLinkText(const std::string& path) {
  char target[PATH_MAX];
  // readlink writes no terminating zero, so the returned count sets the length; failure gives an
  // empty string.
  ssize_t n = readlink(path.c_str(), target, sizeof(target) - 1);
  return n < 0 ? std::string() : std::string(target, static_cast<size_t>(n));
}

std::string SystemErrorText(int error) { return strerror(error); }
