// Replays inputs through a fuzz target without libFuzzer: every file named on
// the command line, or found in a folder named there, goes to
// LLVMFuzzerTestOneInput once, in name order. ctest runs each target over its
// seeds this way, in the plain and the sanitizer builds; a finding aborts, as
// it would under libFuzzer. No time limit: a hang is caught by the test's own
// timeout.
#include <dirent.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

bool ReadWhole(const std::string& path, std::vector<uint8_t>& out) {
  FILE* file = fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  out.clear();
  uint8_t buffer[65536];
  for (size_t n; (n = fread(buffer, 1, sizeof(buffer), file)) > 0;) out.insert(out.end(), buffer, buffer + n);
  bool ok = ferror(file) == 0;
  fclose(file);
  return ok;
}

void Collect(const std::string& path, std::vector<std::string>& files) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    files.push_back(path);  // reported as unreadable below
    return;
  }
  if (!S_ISDIR(info.st_mode)) {
    files.push_back(path);
    return;
  }
  DIR* folder = opendir(path.c_str());
  if (folder == nullptr) {
    files.push_back(path);
    return;
  }
  std::vector<std::string> found;
  while (dirent* entry = readdir(folder)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") found.push_back(path + "/" + name);
  }
  closedir(folder);
  std::sort(found.begin(), found.end());
  for (const std::string& f : found) Collect(f, files);
}

}  // namespace

int main(int argc, char** argv) {
  if (LLVMFuzzerInitialize != nullptr) LLVMFuzzerInitialize(&argc, &argv);
  std::vector<std::string> files;
  for (int i = 1; i < argc; i++) Collect(argv[i], files);
  if (files.empty()) {
    fprintf(stderr, "%s: no inputs given\n", argv[0]);
    return 2;
  }
  std::vector<uint8_t> data;
  for (const std::string& path : files) {
    if (!ReadWhole(path, data)) {
      fprintf(stderr, "%s: cannot read %s\n", argv[0], path.c_str());
      return 2;
    }
    // Printed before the run, so that the input of a crash is the last line.
    fprintf(stderr, "%s\n", path.c_str());
    LLVMFuzzerTestOneInput(data.data(), data.size());
  }
  printf("%zu inputs replayed\n", files.size());
  return 0;
}
