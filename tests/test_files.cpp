/*
 * Scratch-file helpers built on POSIX calls. TempDir makes a uniquely named folder under /tmp, and
 * its destructor passes that path to RemoveTree, which deletes depth first. WriteFileBytes and
 * ReadFileBytes move whole files as byte vectors, and ListTree returns a sorted relative listing
 * for tests to compare.
 */
#include "test_files.h"

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

TempDir::TempDir() {
  char pattern[] = "/tmp/quvtest-XXXXXX";
  // mkdtemp replaces the six X characters in place, so the pattern must be a writable array.
  path_ = mkdtemp(pattern);
}

TempDir::~TempDir() { RemoveTree(path_); }

void RemoveTree(const std::string& path) {
  struct stat info;
  // lstat removes a symbolic link itself instead of following it; a missing path returns quietly.
  if (lstat(path.c_str(), &info) != 0) return;
  if (S_ISDIR(info.st_mode)) {
    // Owner read, write and execute let a read-only folder still be listed and emptied.
    chmod(path.c_str(), 0700);
    if (DIR* dir = opendir(path.c_str())) {
      while (dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        if (name != "." && name != "..") RemoveTree(path + "/" + name);
      }
      closedir(dir);
    }
    // rmdir runs only after the children are gone, since it refuses a non-empty folder.
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}

void WriteFileBytes(const std::string& path, const Bytes& data) {
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) abort();
  // An empty vector still leaves a file created and truncated to zero bytes.
  if (!data.empty()) fwrite(data.data(), 1, data.size(), f);
  fclose(f);
}

Bytes ReadFileBytes(const std::string& path) {
  Bytes data;
  FILE* f = fopen(path.c_str(), "rb");
  // A missing or unreadable file comes back empty, the same as an empty file.
  if (f == nullptr) return data;
  uint8_t buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0) data.insert(data.end(), buffer, buffer + n);
  fclose(f);
  return data;
}

bool FileExists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

std::vector<std::string> ListTree(const std::string& root) {
  std::vector<std::string> out;
  std::function<void(const std::string&)> walk = [&](const std::string& relative) {
    std::string full = relative.empty() ? root : root + "/" + relative;
    DIR* dir = opendir(full.c_str());
    if (dir == nullptr) return;
    while (dirent* e = readdir(dir)) {
      std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      std::string child = relative.empty() ? name : relative + "/" + name;
      struct stat info;
      // lstat lists a link as an entry, so the walk never leaves root through one.
      lstat((root + "/" + child).c_str(), &info);
      if (S_ISDIR(info.st_mode)) {
        out.push_back(child + "/");
        walk(child);
      } else {
        out.push_back(child);
      }
    }
    closedir(dir);
  };
  walk("");
  // readdir order is unspecified, so sorting makes listings comparable.
  std::sort(out.begin(), out.end());
  return out;
}
