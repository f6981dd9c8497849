// Every file the program reads or writes: one system handle with the ANSI and
// UTF-16 names it was opened under, and one error policy: unless told
// otherwise, a failed read, write, seek or close is reported and ends the
// process. Files are entered in a process-wide table so that the fatal exit
// can close them and delete unfinished outputs.
#pragma once

#include "support/file_system.h"

constexpr intptr_t INVALID_FILE = -1;

class DiskFile {
 public:
  DiskFile() = default;
  DiskFile(const DiskFile&) = delete;
  DiskFile& operator=(const DiskFile&) = delete;
  // An output file destroyed while still open is deleted when this object
  // made it: its extraction did not finish.
  virtual ~DiskFile();

  bool Open(const char* ansi, const wchar* wide, bool update, bool shareWrite);
  bool OpenOrReport(const char* ansi, const wchar* wide);
  // Creates the file, or empties the one there; a link in the way is
  // replaced, never written through. A name with a colon in its last part
  // is refused unless namedStream says the caller checked the stream name.
  bool Create(const char* ansi, const wchar* wide, bool namedStream = false);
  bool CreateOrReport(const char* ansi, const wchar* wide, bool namedStream = false);
  // Creates the file only where nothing is at the name (no link followed);
  // ownerOnly: readable and writable by its owner alone, where the system
  // has modes.
  bool CreateNew(const char* ansi, const wchar* wide, bool ownerOnly = false);
  // Writes go to the process's standard output, which is neither registered
  // nor ever closed or deleted through this object: Detach before destroying.
  void UseStandardOutput();
  void Detach() { handle = INVALID_FILE; }
  bool Close();
  bool Delete();
  // Bytes read: fewer than count at the end, 0 at the end, -1 on failure
  // when reportErrors is false.
  int Read(void* buffer, int count);
  void Write(const void* buffer, int count);
  bool Seek(int64_t offset, SeekMethod method);
  int64_t Tell();
  int64_t Length();
  uint8_t ReadByte();
  void SetLengthAndRewind(int64_t length);
  bool Truncate();
  void SetTimes(const TimeFields* modified, const TimeFields* created, const TimeFields* accessed);
  bool SetAttributes(uint32_t attributes);
  bool IsDevice();
  bool IsOpen() const { return handle != INVALID_FILE; }

  // Closes every registered file; deletes the outputs that Create made (never
  // a file or node that was there before). True when all closed.
  static bool CloseAll();

  intptr_t handle = INVALID_FILE;
  bool createdHere = false;  // Create made the file: nothing was at its name
  bool reportErrors = true;
  char name[NAME_SIZE] = {};
  wchar wideName[NAME_SIZE] = {};
  int closeCount = 0;

 private:
  void RecordNames(const char* ansi, const wchar* wide);
};

// Restores a file's position at the end of a scope, unless the file was
// closed in between (it may have been reopened as another volume).
class PositionKeeper {
 public:
  explicit PositionKeeper(DiskFile& file);
  ~PositionKeeper();
  PositionKeeper(const PositionKeeper&) = delete;
  PositionKeeper& operator=(const PositionKeeper&) = delete;

 private:
  DiskFile& file_;
  int64_t position_;
  int closeCount_;
};

// The system calls behind DiskFile (disk_file_posix.cpp, disk_file_win32.cpp).
namespace DiskFileOs {
// Only files that can be read as such open: a folder, pipe, socket or
// character device is refused before anything could block on it.
intptr_t Open(const char* ansi, const wchar* wide, bool update, bool shareWrite);
// Sets *created when nothing was at the name before.
intptr_t Create(const char* ansi, const wchar* wide, bool namedStream, bool* created);
intptr_t CreateNew(const char* ansi, const wchar* wide, bool ownerOnly);
intptr_t StandardOutput();
bool Close(intptr_t handle);
// Bytes read, or -1.
int Read(intptr_t handle, void* buffer, int count);
// False on failure; *written tells how much went out.
bool Write(intptr_t handle, const void* buffer, int count, int* written);
bool Seek(intptr_t handle, int64_t offset, SeekMethod method);
int64_t Tell(intptr_t handle);  // -1 on failure
bool SetEnd(intptr_t handle);
void SetTimes(intptr_t handle, const FileTime* created, const FileTime* accessed,
              const FileTime* modified);
bool IsCharacterOrPipe(intptr_t handle);
}  // namespace DiskFileOs
