// Arbitrary bytes as an archive, extracted into a scratch folder: no crash,
// and nothing is ever created outside the destination.
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "archive/error_reporter.h"
#include "crypt/crc32.h"
#include "extract/extractor.h"
#include "scripted_report.h"
#include "test_files.h"
#include "support/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::string scratch;
  if (scratch.empty()) {
    BuildCharSet();
    Crc32::BuildTable();
    char pattern[] = "/tmp/quv-fuzz-extract-XXXXXX";
    scratch = mkdtemp(pattern);
  }
  // Three levels between the scratch folder and the destination, so that a
  // name climbing out with ".." shows up in one of them.
  std::string archive = scratch + "/in.quv", dest = scratch + "/l1/l2/dest/";
  FILE* f = fopen(archive.c_str(), "wb");
  if (f == nullptr) return 0;
  if (size > 0) fwrite(data, 1, size, f);
  fclose(f);
  mkdir((scratch + "/l1").c_str(), 0755);
  mkdir((scratch + "/l1/l2").c_str(), 0755);
  mkdir(dest.c_str(), 0755);

  scripted.Clear();
  {
    ExtractCommand command;
    command.command[0] = 'X';
    command.fileMasks.Add("*");
    command.archiveNames.Add(archive.c_str());
    command.setModificationTime = 4;
    // Encrypted data and headers are read with a password, never asked for:
    // a refused prompt ends the run as the user's cancel, which is no finding.
    CopyTextBounded(command.password, "fuzz", PASSWORD_SIZE);
    CopyTextBounded(command.extractionPath, dest.c_str(), NAME_SIZE);
    AnsiToWide(command.extractionPath, command.wideExtractionPath, NAME_SIZE);
    RunExtraction(command);
  }

  // Each level may hold only what the test put there.
  const char* expected[3][2] = {{"in.quv", "l1"}, {"l2", "l2"}, {"dest", "dest"}};
  std::string level = scratch;
  for (int depth = 0; depth < 3; depth++) {
    DIR* dir = opendir(level.c_str());
    while (dirent* e = readdir(dir)) {
      std::string name = e->d_name;
      if (name != "." && name != ".." && name != expected[depth][0] && name != expected[depth][1]) {
        fprintf(stderr, "created outside the destination: %s/%s\n", level.c_str(), name.c_str());
        abort();
      }
    }
    closedir(dir);
    level += depth == 0 ? "/l1" : depth == 1 ? "/l2" : "";
  }
  RemoveTree(dest);
  return 0;
}
