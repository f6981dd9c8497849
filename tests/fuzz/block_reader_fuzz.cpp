// Arbitrary bytes as an archive (or a file with an archive inside): the
// signature search, the main header and the loop over all block headers.
#include <stdio.h>
#include <unistd.h>

#include <string>

#include "archive/archive_reader.h"
#include "archive/error_reporter.h"
#include "crypt/crc32.h"
#include "scripted_report.h"
#include "support/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::string path = "/tmp/quv-fuzz-blocks-" + std::to_string(getpid());
  static bool ready = false;
  if (!ready) {
    BuildCharSet();
    Crc32::BuildTable();
    ready = true;
  }
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  if (size > 0) fwrite(data, 1, size, f);
  fclose(f);

  scripted.Clear();
  ErrorReporter::Reset();
  // Encrypted headers are read with a password, never asked for: a refused
  // prompt ends the run as the user's cancel, which is no finding.
  char password[PASSWORD_SIZE];
  CopyTextBounded(password, "fuzz", PASSWORD_SIZE);
  ArchiveReader reader(password);
  if (reader.Open(path.c_str(), nullptr, false, false) && reader.DetectArchive(true)) {
    while (reader.ReadBlockHeader() != 0) {
      if (reader.lastBlockType == BLOCK_END) break;
      reader.MoveToNextBlock();
    }
  }
  return 0;
}
