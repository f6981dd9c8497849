#include "pack/output_files.h"

#include <algorithm>
#include <vector>

#include "archive/error_reporter.h"
#include "pack/input_files.h"
#include "support/random.h"
#include "support/system.h"
#include "support/text.h"
#include "ui/report.h"

namespace {

// Tries at names with fresh random parts while the names are taken.
constexpr int NAME_ATTEMPTS = 16;
// The target's name goes into the temporary name cut to this many bytes, so
// that the random part and suffix keep it within the 255 bytes that most
// file systems allow.
constexpr size_t MAX_NAME_PART = 200;

std::vector<std::string> unfinished;

void DeleteAllUnfinished() {
  for (const std::string& name : unfinished) DeleteByName(name.c_str(), nullptr);
  unfinished.clear();
}

// "a FIFO", "a folder", ...: what stands at a name that is not a file.
std::string KindText(const InputInfo& info) {
  switch (info.kind) {
    case InputKind::Folder: return "a folder";
    case InputKind::Special: return std::string("a ") + info.specialKind;
    case InputKind::Link: return "a link";
    default: return "a file";
  }
}

// The target's path with its last part cut to MAX_NAME_PART bytes, between
// two UTF-8 sequences.
std::string ShortenedName(const std::string& target) {
  size_t start = target.find_last_of("/\\");
  start = start == std::string::npos ? 0 : start + 1;
  if (target.size() - start <= MAX_NAME_PART) return target;
  size_t cut = start + MAX_NAME_PART;
  while (cut > start && (static_cast<uint8_t>(target[cut]) & 0xC0) == 0x80) cut--;
  return target.substr(0, cut);
}

}  // namespace

bool MayWriteTarget(const std::string& target, bool overwrite) {
  // Where nothing can be read at the name, creating the file tells why.
  InputInfo info = ReadInputInfo(target, false);
  if (info.kind == InputKind::Missing) return true;
  std::string what;
  if (info.kind == InputKind::Link) {
    InputInfo linked = ReadInputInfo(target, true);
    if (linked.kind != InputKind::File)
      what = linked.kind == InputKind::Missing ? "a link that leads nowhere" : "a link to " + KindText(linked).substr(2);
  } else if (info.kind != InputKind::File) {
    what = KindText(info);
  }
  if (what.empty() && overwrite) return true;
  if (what.empty())
    ReportError("%s exists; use -y to replace it", target.c_str());
  else
    ReportError("%s is %s, not a file: it is never replaced", target.c_str(), what.c_str());
  ErrorReporter::RecordExitCode(EXIT_CREATE);
  return false;
}

bool CreateTemporaryFor(DiskFile& file, const std::string& target, const char* suffix, std::string* name) {
  std::string base = ShortenedName(target);
  for (int attempt = 0; attempt < NAME_ATTEMPTS; attempt++) {
    uint8_t r[4];
    if (!FillRandom(r, sizeof(r))) {
      ReportError("The system gave no random bytes for the name of a temporary file");
      ErrorReporter::RecordExitCode(EXIT_CREATE);
      return false;
    }
    char part[16];
    FormatText(part, sizeof(part), ".%02x%02x%02x%02x", r[0], r[1], r[2], r[3]);
    *name = base + part + suffix;
    if (file.CreateNew(name->c_str(), nullptr, true)) return true;
    // Another name only when this one was taken; the message gives the
    // system's reason for the first other failure.
    int reason = SystemError();
    if (!Exists(name->c_str(), nullptr)) {
      SetSystemError(reason);
      break;
    }
  }
  ErrorReporter::RecordExitCode(EXIT_CREATE);
  ErrorReporter::ReportCreateFailure(target.c_str());
  return false;
}

void CloseUnfinished(DiskFile& file, const std::string& name) {
  // Listed first: a failed close ends the run, and the file must go then.
  UnfinishedFiles::Add(name);
  file.Close();
}

bool PutInPlace(const std::string& temporary, const std::string& target, bool overwrite) {
  // Something may have come to the name while the archive was written.
  if (!MayWriteTarget(target, overwrite)) return false;
  // Without -y a file that came meanwhile is not replaced either.
  bool moved = overwrite ? ReplaceByName(temporary.c_str(), nullptr, target.c_str(), nullptr)
                         : RenameFile(temporary.c_str(), target.c_str());
  if (!moved) {
    std::string reason = SystemErrorText(SystemError());
    ReportError("Cannot move %s to %s: %s", temporary.c_str(), target.c_str(), reason.c_str());
    ErrorReporter::RecordExitCode(EXIT_CREATE);
    return false;
  }
  UnfinishedFiles::Forget(temporary);
  return true;
}

void UnfinishedFiles::Add(const std::string& name) {
  ErrorReporter::SetLeftoverRemover(DeleteAllUnfinished);
  unfinished.push_back(name);
}

void UnfinishedFiles::Delete(const std::string& name) {
  auto found = std::find(unfinished.begin(), unfinished.end(), name);
  if (found == unfinished.end()) return;
  DeleteByName(name.c_str(), nullptr);
  unfinished.erase(found);
}

void UnfinishedFiles::Forget(const std::string& name) {
  unfinished.erase(std::remove(unfinished.begin(), unfinished.end(), name), unfinished.end());
}
