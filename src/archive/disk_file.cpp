/*
 * Wraps an OS file handle with the names it was opened under, and enters each opened or created
 * file in a fixed table so that CloseAll, which the error reporter is given as its file closer,
 * can close every open file or delete the ones created here. The destructor and CloseAll both
 * delete files with createdHere set instead of just closing them. I/O failures are reported
 * through ErrorReporter unless reportErrors is off. PositionKeeper restores a file's position on
 * scope exit unless the file was closed meanwhile.
 */
#include "archive/disk_file.h"

#include "archive/error_reporter.h"
#include "support/report.h"
#include "support/system.h"
#include "support/text.h"

namespace {

constexpr int OPEN_FILE_SLOTS = 256;
// The open-file table. A file opened while all slots are taken is not entered.
ZERO_FILLED DiskFile* openFiles[OPEN_FILE_SLOTS];
int closingAll = 0;

void Register(DiskFile* file) {
  // Done on every registration, so CloseAll is in place before any file is open.
  ErrorReporter::SetFileCloser(DiskFile::CloseAll);
  for (DiskFile*& slot : openFiles)
    if (slot == nullptr) {
      slot = file;
      return;
    }
}

// Clears every slot holding this file, not only the first.
void Unregister(DiskFile* file) {
  for (DiskFile*& slot : openFiles)
    if (slot == file) slot = nullptr;
}

}  // namespace

// A file this object created is deleted, not kept, when the object goes away still open.
DiskFile::~DiskFile() {
  if (handle != INVALID_FILE) {
    if (createdHere)
      Delete();
    else
      Close();
  }
}

void DiskFile::RecordNames(const char* ansi, const wchar* wide) {
  if (wide != nullptr)
    CopyWideBounded(wideName, wide, NAME_SIZE);
  else
    wideName[0] = 0;
  if (ansi != nullptr)
    CopyTextBounded(name, ansi, NAME_SIZE);
  else if (wide != nullptr)
    WideToAnsi(wide, name, NAME_SIZE);
  else
    name[0] = 0;
}

bool DiskFile::Open(const char* ansi, const wchar* wide, bool update, bool shareWrite) {
  createdHere = false;
  intptr_t h = DiskFileOs::Open(ansi, wide, update, shareWrite);
  if (h == INVALID_FILE) return false;
  handle = h;
  RecordNames(ansi, wide);
  Register(this);
  return true;
}

bool DiskFile::OpenOrReport(const char* ansi, const wchar* wide) {
  if (Open(ansi, wide, false, false)) return true;
  ErrorReporter::ReportOpenFailure(ansi);
  return false;
}

bool DiskFile::Create(const char* ansi, const wchar* wide, bool namedStream) {
  // Names are recorded even on failure, so a later report can name the file that could not be
  // made.
  handle = DiskFileOs::Create(ansi, wide, namedStream, &createdHere);
  RecordNames(ansi, wide);
  if (handle == INVALID_FILE) return false;
  Register(this);
  return true;
}

bool DiskFile::CreateNew(const char* ansi, const wchar* wide, bool ownerOnly) {
  handle = DiskFileOs::CreateNew(ansi, wide, ownerOnly);
  RecordNames(ansi, wide);
  createdHere = handle != INVALID_FILE;
  if (handle == INVALID_FILE) return false;
  Register(this);
  return true;
}

void DiskFile::UseStandardOutput() {
  handle = DiskFileOs::StandardOutput();
  createdHere = false;
  RecordNames("stdout", nullptr);
}

bool DiskFile::CreateOrReport(const char* ansi, const wchar* wide, bool namedStream) {
  if (Create(ansi, wide, namedStream)) return true;
  ErrorReporter::RecordExitCode(EXIT_CREATE);
  ErrorReporter::ReportCreateFailure(ansi);
  return false;
}

bool DiskFile::Close() {
  bool ok = true;
  if (handle != INVALID_FILE) {
    ok = DiskFileOs::Close(handle);
    // Inside CloseAll a failed close keeps its slot, so CloseAll can return false for it;
    // otherwise the slot is freed whatever the outcome.
    if (ok || closingAll == 0) Unregister(this);
    handle = INVALID_FILE;
    if (!ok && reportErrors) ErrorReporter::ReportCloseFailure(name);
  }
  // Counted on every call, even when nothing was open; PositionKeeper compares this count.
  closeCount++;
  return ok;
}

bool DiskFile::Delete() {
  if (handle != INVALID_FILE) Close();
  return DeleteByName(name, wideName);
}

int DiskFile::Read(void* buffer, int count) {
  int n = DiskFileOs::Read(handle, buffer, count);
  if (n >= 0) return n;
  // Some devices refuse large reads; one smaller try.
  if (IsDevice() && count > 20000) {
    n = DiskFileOs::Read(handle, buffer, 20000);
    if (n >= 0) return n;
  }
  if (!reportErrors) return -1;
  ErrorReporter::ReportReadFailure(name);
}

void DiskFile::Write(const void* buffer, int count) {
  if (count == 0) return;
  for (;;) {
    int written = 0;
    if (DiskFileOs::Write(handle, buffer, count, &written)) return;
    if (!reportErrors) return;
    // Asking may make system calls of its own: the message names this one's reason.
    int reason = SystemError();
    if (!Report::AskRetryWrite(name)) {
      SetSystemError(reason);
      ErrorReporter::ReportWriteFailure(name);
    }
    // Rewinds over a partial write so the next pass rewrites the whole buffer from the same place.
    if (written > 0 && written < count) Seek(Tell() - written, SEEK_FROM_BEGIN);
  }
}

bool DiskFile::Seek(int64_t offset, SeekMethod method) {
  // A closed file seeks as success, so a PositionKeeper on it does nothing harmful.
  if (handle == INVALID_FILE) return true;
  // Negative relative offsets become absolute: -7 from the end of a 100-byte file becomes 93 from
  // the beginning.
  if (offset < 0 && method != SEEK_FROM_BEGIN) {
    offset += method == SEEK_FROM_CURRENT ? Tell() : Length();
    method = SEEK_FROM_BEGIN;
  }
  if (DiskFileOs::Seek(handle, offset, method)) return true;
  if (reportErrors) ErrorReporter::ReportSeekFailure(name);
  return false;
}

int64_t DiskFile::Tell() {
  // -1 for a closed file, without a report.
  if (handle == INVALID_FILE) return -1;
  int64_t position = DiskFileOs::Tell(handle);
  if (position < 0 && reportErrors) ErrorReporter::ReportSeekFailure(name);
  return position;
}

int64_t DiskFile::Length() {
  // The seek to the end is undone by the keeper when Length returns.
  PositionKeeper keeper(*this);
  Seek(0, SEEK_FROM_END);
  return Tell();
}

uint8_t DiskFile::ReadByte() {
  uint8_t byte = 0;
  Read(&byte, 1);
  return byte;
}

void DiskFile::SetLengthAndRewind(int64_t length) {
  // A size the file system refuses still leaves the position at the start.
  if (DiskFileOs::Seek(handle, length, SEEK_FROM_BEGIN)) {
    DiskFileOs::SetEnd(handle);
    Seek(0, SEEK_FROM_BEGIN);
  }
}

bool DiskFile::Truncate() { return DiskFileOs::SetEnd(handle); }

void DiskFile::SetTimes(const TimeFields* modified, const TimeFields* created,
                        const TimeFields* accessed) {
  FileTime times[3];
  const FileTime* pointers[3] = {nullptr, nullptr, nullptr};
  // Ordered as DiskFileOs::SetTimes takes them: created, accessed, modified; a null pointer leaves
  // that time unchanged.
  const TimeFields* fields[3] = {created, accessed, modified};
  // A record that is no real time (a damaged header) converts to 0 and is
  // left alone rather than set as 1601.
  for (int i = 0; i < 3; i++)
    if (fields[i] != nullptr && fields[i]->year != 0) {
      times[i] = FieldsToFileTime(fields[i]);
      if (times[i] != 0) pointers[i] = &times[i];
    }
  DiskFileOs::SetTimes(handle, pointers[0], pointers[1], pointers[2]);
}

bool DiskFile::SetAttributes(uint32_t attributes) {
  return SetAttributesByName(name, wideName, attributes);
}

bool DiskFile::IsDevice() {
  return handle != INVALID_FILE && DiskFileOs::IsCharacterOrPipe(handle);
}

bool DiskFile::CloseAll() {
  closingAll++;
  bool result = true;
  for (DiskFile*& slot : openFiles) {
    DiskFile* file = slot;
    if (file == nullptr) continue;
    // Reporting is switched off first, since a failure here would call back into the closer.
    file->reportErrors = false;
    bool done = file->createdHere ? file->Delete() : file->Close();
    if (done)
      slot = nullptr;
    else
      result = false;
  }
  closingAll--;
  return result;
}

PositionKeeper::PositionKeeper(DiskFile& file)
    : file_(file), position_(file.Tell()), closeCount_(file.closeCount) {}

PositionKeeper::~PositionKeeper() {
  // If the file was closed since construction, its handle may now be another file, so the position
  // is not restored.
  if (file_.closeCount == closeCount_) file_.Seek(position_, SEEK_FROM_BEGIN);
}
