// FileFinder, portable part: the search state and the skipping of "." and "..".
#include "support/file_finder.h"

#include "support/path.h"
#include "support/text.h"

namespace {

bool IsDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

}  // namespace

FileFinder::FileFinder() : firstCall_(true), handle_(-1) {
  searchPath_[0] = 0;
  wideSearchPath_[0] = 0;
}

FileFinder::~FileFinder() {
  if (handle_ != -1) EndFileSearch(handle_);
}

void FileFinder::SetSearchPath(const char* path) {
  // A finder is meant to search once; should it be given another path, the
  // old search must not stay open.
  if (handle_ != -1) {
    EndFileSearch(handle_);
    handle_ = -1;
  }
  CopyTextBounded(searchPath_, path, NAME_SIZE);
  if (!AnsiToWide(searchPath_, wideSearchPath_, NAME_SIZE)) wideSearchPath_[0] = 0;
  firstCall_ = true;
}

bool FileFinder::NextEntry(FindData* data) {
  if (searchPath_[0] == 0) return false;
  for (;;) {
    if (firstCall_) {
      handle_ = FindFirstOrNext(-1, searchPath_, wideSearchPath_, data);
      if (handle_ == -1) return false;
    } else {
      // The handle stays open after the last entry; the destructor ends it.
      if (handle_ == -1 || FindFirstOrNext(handle_, searchPath_, wideSearchPath_, data) == -1)
        return false;
    }
    data->isFolder = IsFolderAttribute(data->attributes);
    firstCall_ = false;
    if (!IsDotOrDotDot(NameStart(data->name))) return true;
  }
}

bool FileFinder::FindOne(const char* name, const wchar* wideName, FindData* data) {
  if (ContainsWildcards(name, wideName)) return false;
  intptr_t handle = FindFirstOrNext(-1, name, wideName, data);
  if (handle == -1) return false;
  EndFileSearch(handle);
  data->isFolder = IsFolderAttribute(data->attributes);
  return true;
}
