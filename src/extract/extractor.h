// The extraction driver: opens each archive of the command, walks its blocks,
// hands file entries to ExtractEntry, and decides when to stop.
#pragma once

#include "archive/archive_reader.h"
#include "extract/extract_command.h"
#include "unpack/unpack_io.h"

class LzDecoder;

// What a run produced (or tested), for a summary.
struct ExtractTotals {
  uint64_t files = 0;
  uint64_t folders = 0;
  uint64_t bytes = 0;
};

class Extractor {
 public:
  Extractor();
  ~Extractor();
  Extractor(const Extractor&) = delete;
  Extractor& operator=(const Extractor&) = delete;

  void ExtractAllArchives(ExtractCommand& command);
  void ExtractOneArchive(ExtractCommand& command);
  void BeginArchive(ExtractCommand& command, ArchiveReader& reader);
  bool ProcessBlock(ExtractCommand& command, ArchiveReader& reader, int headerSize);
  // One file header; false ends this archive.
  bool ExtractEntry(ExtractCommand& command, ArchiveReader& reader);

  UnpackIO pipe;
  LzDecoder* decoder;
  int32_t fileCount = 0;
  char archiveName[NAME_SIZE] = {};
  wchar wideArchiveName[NAME_SIZE] = {};
  char password[PASSWORD_SIZE] = {};
  bool previousEntryExtracted = false;
  bool signatureSeen = false;
  char destinationName[NAME_SIZE] = {};
  wchar wideDestinationName[NAME_SIZE] = {};
  bool passwordCancelled = false;
  ExtractTotals totals;

 private:
  void ExtractFolder(ExtractCommand& command, const EntryHeader& entry, bool extract, uint32_t unixMode);
};

// Extracts every entry of the archive at `archivePath` into the current folder
// with the module's settings (command X, mask "*", security restored).
void StartExtraction(const char* archivePath);
// Runs a prepared command (quv x and t): resets the exit code first. The
// extractor's totals go to `totals` when it is given.
void RunExtraction(ExtractCommand& command, ExtractTotals* totals = nullptr);

// Creates the output of an entry, resolving an existing destination through
// the short-name fix and the overwrite prompt. `output` is null for a folder
// entry (then the blocking file is deleted). The wide name may be cleared.
bool CreateOutput(ExtractCommand& command, DiskFile* output, char* destination, wchar* wideDestination,
                  uint32_t dosTime, uint64_t unpackedSize, bool* rejected);
// Frees a name held by another file only through its 8.3 short name.
bool FreeShortName(const char* name, const wchar* wideName);
