// DiskFile's system calls on Windows: the wide call on the NT family when a
// UTF-16 name is given, else the ANSI one.
#include <windows.h>

#include "archive/disk_file.h"
#include "support/path.h"
#include "support/text.h"

namespace {

HANDLE H(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// Wide calls are used only when WindowsVersion() is nonzero and the UTF-16 name is non-empty;
// otherwise the ANSI name is used.
bool UseWide(const wchar* wide) { return WindowsVersion() != 0 && wide != nullptr && wide[0] != 0; }

// Every open and create goes through one CreateFile call. INVALID_HANDLE_VALUE is mapped to
// INVALID_FILE, so callers test a single value.
intptr_t CreateWith(const char* ansi, const wchar* wide, DWORD access, DWORD share, DWORD disposition,
                    DWORD flags) {
  HANDLE h = UseWide(wide) ? CreateFileW(reinterpret_cast<const wchar_t*>(wide), access, share,
                                         nullptr, disposition, flags, nullptr)
                           : CreateFileA(ansi, access, share, nullptr, disposition, flags, nullptr);
  return h == INVALID_HANDLE_VALUE ? INVALID_FILE : reinterpret_cast<intptr_t>(h);
}

// Splits the 64-bit count into halves. For example, 0x0000000100000002 gives a high half of 1 and
// a low half of 2.
FILETIME ToFileTime(FileTime t) {
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(t);
  ft.dwHighDateTime = static_cast<DWORD>(t >> 32);
  return ft;
}

}  // namespace

intptr_t DiskFileOs::StandardOutput() { return reinterpret_cast<intptr_t>(GetStdHandle(STD_OUTPUT_HANDLE)); }

intptr_t DiskFileOs::Open(const char* ansi, const wchar* wide, bool update, bool shareWrite) {
  // With no usable name of either kind, the function fails without a system call.
  if ((ansi == nullptr || ansi[0] == 0) && !UseWide(wide)) return INVALID_FILE;
  // A device name would open the device, which may wait for input.
  if (UseWide(wide) ? NamesDevice(wide) : NamesDevice(ansi)) {
    SetLastError(ERROR_INVALID_NAME);
    return INVALID_FILE;
  }
  // Read access is always requested, and write access only with update. Others may read, and may
  // write only with shareWrite. OPEN_EXISTING makes a missing file fail instead of being created.
  intptr_t h = CreateWith(ansi, wide, GENERIC_READ | (update ? GENERIC_WRITE : 0),
                          FILE_SHARE_READ | (shareWrite ? FILE_SHARE_WRITE : 0), OPEN_EXISTING,
                          FILE_FLAG_SEQUENTIAL_SCAN);
  // Only FILE_TYPE_DISK handles are kept. Anything else that got past the name check is closed and
  // reported as ERROR_INVALID_NAME.
  if (h != INVALID_FILE && GetFileType(H(h)) != FILE_TYPE_DISK) {
    CloseHandle(H(h));
    SetLastError(ERROR_INVALID_NAME);
    return INVALID_FILE;
  }
  return h;
}

// The folder's permissions pass to the file: there is no mode to narrow.
intptr_t DiskFileOs::CreateNew(const char* ansi, const wchar* wide, bool) {
  // CREATE_NEW fails when anything is at the name. While the file is open, other handles may only
  // read it.
  return CreateWith(ansi, wide, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW, 0);
}

intptr_t DiskFileOs::Create(const char* ansi, const wchar* wide, bool namedStream, bool* created) {
  *created = false;
  if ((ansi == nullptr || ansi[0] == 0) && !UseWide(wide)) return INVALID_FILE;
  // A device would take the data, an unchecked colon would write a stream of
  // another file.
  bool refused = namedStream ? (UseWide(wide) ? NamesDevice(wide) : NamesDevice(ansi))
                             : (UseWide(wide) ? NamesStreamOrDevice(wide) : NamesStreamOrDevice(ansi));
  if (refused) {
    SetLastError(ERROR_INVALID_NAME);
    return INVALID_FILE;
  }
  // A file link is replaced rather than written through.
  const wchar_t* w = reinterpret_cast<const wchar_t*>(wide);
  DWORD attributes = UseWide(wide) ? GetFileAttributesW(w) : GetFileAttributesA(ansi);
  // Only a reparse point that is not a folder is deleted, and then CreateFile makes a plain file
  // in its place. If that deletion fails, nothing is created.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
      (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && !(UseWide(wide) ? DeleteFileW(w) : DeleteFileA(ansi)))
    return INVALID_FILE;
  intptr_t h = CreateWith(ansi, wide, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS, 0);
  *created = h != INVALID_FILE && GetLastError() != ERROR_ALREADY_EXISTS;
  return h;
}

bool DiskFileOs::Close(intptr_t handle) { return CloseHandle(H(handle)) != 0; }

int DiskFileOs::Read(intptr_t handle, void* buffer, int count) {
  DWORD done = 0;
  // A single ReadFile call, unlike the POSIX loop, may return fewer bytes than asked. It returns 0
  // at the end.
  if (!ReadFile(H(handle), buffer, static_cast<DWORD>(count), &done, nullptr)) return -1;
  return static_cast<int>(done);
}

bool DiskFileOs::Write(intptr_t handle, const void* buffer, int count, int* written) {
  DWORD done = 0;
  BOOL ok = WriteFile(H(handle), buffer, static_cast<DWORD>(count), &done, nullptr);
  *written = static_cast<int>(done);
  // A short write counts as failure even when WriteFile itself succeeded. *written still tells
  // what went out.
  return ok && static_cast<int>(done) == count;
}

bool DiskFileOs::Seek(intptr_t handle, int64_t offset, SeekMethod method) {
  // The high half travels through a pointer. SeekMethod is passed straight as the move method, so
  // its values must equal FILE_BEGIN, FILE_CURRENT and FILE_END.
  LONG high = static_cast<LONG>(offset >> 32);
  // INVALID_SET_FILE_POINTER can also be a valid low half of a large position. So the last error
  // is cleared first, and failure is seen only when that value comes back together with a nonzero
  // error.
  SetLastError(0);
  DWORD low = SetFilePointer(H(handle), static_cast<LONG>(offset & 0xFFFFFFFF), &high, method);
  return !(low == INVALID_SET_FILE_POINTER && GetLastError() != 0);
}

int64_t DiskFileOs::Tell(intptr_t handle) {
  LONG high = 0;
  SetLastError(0);
  DWORD low = SetFilePointer(H(handle), 0, &high, FILE_CURRENT);
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != 0) return -1;
  // Rejoins the halves. For example, high 1 and low 0x10 give 0x100000010.
  return static_cast<int64_t>(static_cast<uint64_t>(static_cast<DWORD>(high)) << 32 | low);
}

bool DiskFileOs::SetEnd(intptr_t handle) { return SetEndOfFile(H(handle)) != 0; }

void DiskFileOs::SetTimes(intptr_t handle, const FileTime* created, const FileTime* accessed,
                          const FileTime* modified) {
  FILETIME c, a, m;
  if (created != nullptr) c = ToFileTime(*created);
  if (accessed != nullptr) a = ToFileTime(*accessed);
  if (modified != nullptr) m = ToFileTime(*modified);
  // A null pointer leaves that time unchanged on the file.
  SetFileTime(H(handle), created != nullptr ? &c : nullptr, accessed != nullptr ? &a : nullptr,
              modified != nullptr ? &m : nullptr);
}

bool DiskFileOs::IsCharacterOrPipe(intptr_t handle) {
  DWORD type = GetFileType(H(handle));
  // Console-like devices and pipes both count; a disk file or an unknown type does not.
  return type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE;
}
