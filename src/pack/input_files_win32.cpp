// The Windows form of the packer's input reading, through the core's
// directory search: links and junctions read as what they lead to, and there
// are no Unix modes or special files.
#include "pack/input_files.h"
#include "support/file_finder.h"
#include "support/path.h"
#include "support/system.h"

namespace {
constexpr int NOT_FOUND = 2;  // ERROR_FILE_NOT_FOUND
}

InputInfo ReadInputInfo(const std::string& path, bool) {
  InputInfo info;
  FindData found;
  if (!FileFinder::FindOne(path.c_str(), nullptr, &found)) {
    info.error = NOT_FOUND;
    return info;
  }
  info.kind = found.isFolder ? InputKind::Folder : InputKind::File;
  info.size = found.size;
  info.writeTime = found.writeTime;
  info.readOnly = (found.attributes & ATTR_READONLY) != 0;
  return info;
}

// The listing knows no identity here; the system's open refuses what is not
// a file on a disk, and the size read stays the listed one all the same.
bool ListedFile::Open(const std::string& path, const InputInfo*, bool, std::string* changed, int* error) {
  Close();
  changed->clear();
  handle_ = DiskFileOs::Open(path.c_str(), nullptr, false, true);
  *error = handle_ == INVALID_FILE ? SystemError() : 0;
  return handle_ != INVALID_FILE;
}

bool ListFolder(const std::string& path, std::vector<std::string>& names, int*) {
  FileFinder finder;
  finder.SetSearchPath((path + "\\*").c_str());
  FindData data;
  while (finder.NextEntry(&data)) names.push_back(NameStart(data.name));
  return true;
}

bool ResolveRealPath(const std::string& path, std::string& out, int*) {
  char full[NAME_SIZE];
  FullPath(path.c_str(), full);
  out = full;
  return true;
}

std::string ReadLinkText(const std::string&) { return std::string(); }

std::string SystemErrorText(int error) {
  return error == NOT_FOUND ? "The system cannot find the file specified" : "error " + std::to_string(error);
}
