// DiskFile's system calls on POSIX. Names go through NativeName (UTF-16 wins,
// backslashes become slashes).
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "archive/disk_file.h"
#include "support/native_name.h"

namespace {

int Fd(intptr_t handle) { return static_cast<int>(handle); }

// Converts a count of 100-nanosecond units since 1601 into seconds and nanoseconds since 1970. For
// example, 116444736000000000 units is 11644473600 seconds. Subtracting the difference gives
// tv_sec 0, the 1970 epoch, with tv_nsec 0.
timespec ToTimespec(FileTime t) {
  // 100-ns units since 1601 to seconds since 1970.
  constexpr int64_t EPOCH_DIFFERENCE = 11644473600LL;
  int64_t units = static_cast<int64_t>(t);
  timespec ts;
  ts.tv_sec = static_cast<time_t>(units / 10000000 - EPOCH_DIFFERENCE);
  ts.tv_nsec = static_cast<long>(units % 10000000) * 100;
  return ts;
}

}  // namespace

intptr_t DiskFileOs::Open(const char* ansi, const wchar* wide, bool update, bool) {
  // The buffer has room for the native form of a name, which may take more bytes than the name it
  // came from. When NativeName fails, the function returns INVALID_FILE before any system call
  // touches the file system.
  char path[4 * NAME_SIZE];
  if (!NativeName(ansi, wide, path, sizeof(path))) return INVALID_FILE;
  // Opening a FIFO would wait for a writer: not blocking while it opens,
  // and refused once it is seen for what it is.
  int fd = open(path, (update ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return INVALID_FILE;
  struct stat info;
  // Only regular files and block devices pass. A folder is reported as EISDIR and anything else as
  // ESPIPE. errno is set after close, so the close cannot overwrite the reason the caller sees.
  if (fstat(fd, &info) != 0 || !(S_ISREG(info.st_mode) || S_ISBLK(info.st_mode))) {
    int reason = S_ISDIR(info.st_mode) ? EISDIR : ESPIPE;
    close(fd);
    errno = reason;
    return INVALID_FILE;
  }
  // Once the node is known to be a regular file or block device, non-blocking mode is cleared so
  // later reads wait normally.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

intptr_t DiskFileOs::Create(const char* ansi, const wchar* wide, bool, bool* created) {
  char path[4 * NAME_SIZE];
  if (!NativeName(ansi, wide, path, sizeof(path))) return INVALID_FILE;
  *created = false;
  // Exclusive creation comes first, so *created is true only when nothing was at the name.
  // Otherwise the existing file is opened truncated without following a link. If that open meets a
  // link (ELOOP), the link is unlinked and creation is tried once more. If a link is met on the
  // second pass as well, the loop ends with INVALID_FILE.
  for (int attempt = 0; attempt < 2; attempt++) {
    int fd = open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      *created = true;
      return fd;
    }
    if (errno != EEXIST) return INVALID_FILE;
    fd = open(path, O_RDWR | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    // An existing file is emptied and returned with *created still false. Any error other than
    // ELOOP fails at once.
    if (fd >= 0 || errno != ELOOP) return fd < 0 ? INVALID_FILE : fd;
    // A link: the caller replaces what is at the name, so the link goes,
    // and whatever it points to stays as it is.
    if (unlink(path) != 0) return INVALID_FILE;
  }
  return INVALID_FILE;
}

intptr_t DiskFileOs::CreateNew(const char* ansi, const wchar* wide, bool ownerOnly) {
  char path[4 * NAME_SIZE];
  if (!NativeName(ansi, wide, path, sizeof(path))) return INVALID_FILE;
  // O_EXCL with O_NOFOLLOW fails with EEXIST even when a dangling link sits at the name. The mode
  // is narrowed further by the umask.
  int fd = open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, ownerOnly ? 0600 : 0666);
  return fd < 0 ? INVALID_FILE : fd;
}

intptr_t DiskFileOs::StandardOutput() { return STDOUT_FILENO; }

bool DiskFileOs::Close(intptr_t handle) { return close(Fd(handle)) == 0; }

// Short reads are joined and EINTR is retried, so the total is below count only at end of file. An
// error after some bytes returns -1, and the bytes already read count for nothing.
int DiskFileOs::Read(intptr_t handle, void* buffer, int count) {
  char* p = static_cast<char*>(buffer);
  int total = 0;
  while (total < count) {
    ssize_t n = read(Fd(handle), p + total, static_cast<size_t>(count - total));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    total += static_cast<int>(n);
  }
  return total;
}

// Partial writes are continued until count bytes are out. *written holds what went out so far,
// even when the function returns false.
bool DiskFileOs::Write(intptr_t handle, const void* buffer, int count, int* written) {
  const char* p = static_cast<const char*>(buffer);
  *written = 0;
  while (*written < count) {
    ssize_t n = write(Fd(handle), p + *written, static_cast<size_t>(count - *written));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    *written += static_cast<int>(n);
  }
  return true;
}

bool DiskFileOs::Seek(intptr_t handle, int64_t offset, SeekMethod method) {
  // Any method other than from-begin and from-current is taken as from-end.
  int whence = method == SEEK_FROM_BEGIN ? SEEK_SET : method == SEEK_FROM_CURRENT ? SEEK_CUR : SEEK_END;
  return lseek(Fd(handle), static_cast<off_t>(offset), whence) >= 0;
}

int64_t DiskFileOs::Tell(intptr_t handle) {
  off_t position = lseek(Fd(handle), 0, SEEK_CUR);
  return position < 0 ? -1 : static_cast<int64_t>(position);
}

// Truncates at the current position. For example, at position 100 in a 300-byte file, 100 bytes
// remain.
bool DiskFileOs::SetEnd(intptr_t handle) {
  off_t position = lseek(Fd(handle), 0, SEEK_CUR);
  return position >= 0 && ftruncate(Fd(handle), position) == 0;
}

void DiskFileOs::SetTimes(intptr_t handle, const FileTime*, const FileTime* accessed,
                          const FileTime* modified) {
  // POSIX keeps no creation time; the others are set where given.
  timespec times[2];
  // UTIME_OMIT leaves each time as it is unless it is given. ToTimespec replaces the whole slot,
  // including tv_nsec. When neither time is given, no call is made.
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_nsec = UTIME_OMIT;
  if (accessed != nullptr) times[0] = ToTimespec(*accessed);
  if (modified != nullptr) times[1] = ToTimespec(*modified);
  if (accessed != nullptr || modified != nullptr) futimens(Fd(handle), times);
}

bool DiskFileOs::IsCharacterOrPipe(intptr_t handle) {
  struct stat info;
  return fstat(Fd(handle), &info) == 0 && (S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode));
}
