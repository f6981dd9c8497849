// The Windows form of the packer's input reading, through the core's
// directory search: links and junctions read as what they lead to, and there
// are no Unix modes or special files.
#include "pack/input_files.h"
#include "support/file_finder.h"
#include "support/path.h"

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
