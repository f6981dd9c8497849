// Arbitrary files packed with arbitrary switches (method, solid, filters,
// password, encrypted headers, threads) and extracted again: any difference,
// any error, is a finding. The first two bytes are the switches and the
// layout; the rest is cut into the files.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "archive/error_reporter.h"
#include "crypt/crc32.h"
#include "extract/extractor.h"
#include "pack/archive_builder.h"
#include "scripted_report.h"
#include "support/text.h"
#include "test_files.h"

// Builds the character set and the CRC table once, before any input is run.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  BuildCharSet();
  Crc32::BuildTable();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Both switch bytes are needed; shorter inputs are skipped.
  if (size < 2) return 0;
  uint8_t switches = data[0], layout = data[1];
  data += 2;
  size -= 2;

  TempDir dir;
  mkdir((dir / "in").c_str(), 0755);
  mkdir((dir / "in/sub").c_str(), 0755);
  // One to four files, from the low two bits of the layout byte.
  int files = 1 + layout % 4;
  std::vector<std::string> names;
  std::vector<Bytes> contents;
  for (int i = 0; i < files; i++) {
    // Part i is bytes size*i/files up to size*(i+1)/files, so the parts cover the data without
    // gaps or overlap: 10 bytes in 3 files give 0–3, 3–6 and 6–10.
    Bytes part(data + size * static_cast<size_t>(i) / static_cast<size_t>(files),
               data + size * static_cast<size_t>(i + 1) / static_cast<size_t>(files));
    // Repeated parts give the matcher and the filters something to find.
    if ((layout & 0x10) != 0) {
      Bytes once = part;
      // Appends 1 + (layout >> 6) copies, so 2 to 5 copies in all; layout 0xD0 gives 3 + 1
      // appended, 5 in total.
      for (int k = 0; k < 1 + (layout >> 6); k++) part.insert(part.end(), once.begin(), once.end());
    }
    // Gives f0.bin, sub/f1.bin, f2.exe and sub/f3.bin.
    names.push_back((i % 2 == 0 ? "f" : "sub/f") + std::to_string(i) + (i == 2 ? ".exe" : ".bin"));
    contents.push_back(part);
    WriteFileBytes(dir / ("in/" + names.back()), part);
  }

  scripted.Clear();
  ErrorReporter::Reset();
  {
    PackOptions options;
    options.method = switches % 6;
    options.solid = (switches & 0x08) != 0;
    options.filters = (switches & 0x10) != 0;
    if ((switches & 0x20) != 0) CopyText(options.password, "fuzz");
    // Needs bits 0x20 and 0x40, so encrypted headers never come without the password set above.
    options.encryptHeaders = (switches & 0x60) == 0x60;
    options.listFiles = false;
    options.threads = (layout & 0x20) != 0 ? 2 : 1;
    ArchiveBuilder builder;
    // A failure to gather, begin or finish packing, or any reported error, is a finding.
    if (!builder.Gather({dir / "in/"}, dir / "a.quv", options) || !builder.Begin()) __builtin_trap();
    builder.AddGathered();
    if (!builder.Finish() || ErrorReporter::ExitCode() != 0) __builtin_trap();
  }

  mkdir((dir / "out").c_str(), 0755);
  {
    ExtractCommand command;
    command.command[0] = 'X';
    command.fileMasks.Add("*");
    command.archiveNames.Add((dir / "a.quv").c_str());
    std::string prefix = dir / "out/";
    CopyTextBounded(command.extractionPath, prefix.c_str(), NAME_SIZE);
    AnsiToWide(command.extractionPath, command.wideExtractionPath, NAME_SIZE);
    // The password is given only when the packer used one.
    if ((switches & 0x20) != 0) CopyText(command.password, "fuzz");
    RunExtraction(command);
  }
  if (ErrorReporter::ExitCode() != 0) {
    // Prints the scripted log so the cause of the failure shows with the trap.
    fprintf(stderr, "extraction failed:\n%s\n", scripted.Log().c_str());
    __builtin_trap();
  }
  // Each extracted file must hold exactly the bytes written for it.
  for (int i = 0; i < files; i++)
    if (ReadFileBytes(dir / ("out/" + names[i])) != contents[static_cast<size_t>(i)]) {
      fprintf(stderr, "%s differs\n", names[i].c_str());
      __builtin_trap();
    }
  return 0;
}
