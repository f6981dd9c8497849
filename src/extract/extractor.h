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
  // Kept on purpose: the user declined to replace an existing file.
  uint64_t skipped = 0;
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
  // Moves on to the next volume of the set; false (exit code 1) when it
  // cannot be had.
  bool ContinueInNextVolume(ExtractCommand& command, ArchiveReader& reader);

  UnpackIO pipe;
  LzDecoder* decoder;
  int32_t fileCount = 0;
  char archiveName[NAME_SIZE] = {};
  wchar wideArchiveName[NAME_SIZE] = {};
  char password[PASSWORD_SIZE] = {};
  bool previousEntryExtracted = false;
  bool signatureSeen = false;
  bool passwordCancelled = false;
  // Where the last file or folder went: a sub-block that follows it applies
  // to it (NTFS streams and security).
  char destinationName[NAME_SIZE] = {};
  wchar wideDestinationName[NAME_SIZE] = {};
  // The last entry's data goes on in a next volume.
  bool continuesInNextVolume = false;
  ExtractTotals totals;

 private:
  // The steps of ExtractEntry (extract_entry.cpp).
  bool PassOver(ArchiveReader& reader);
  void ChooseDestination(const ExtractCommand& command, const EntryHeader& entry, const char* archivedName,
                         const wchar* wideArchivedName, char* destination, wchar* wideDestination);
  // Creates the output file, repairing a name the system refuses; false
  // when there is none to write (the user kept the existing file, or it
  // cannot be created).
  bool OpenOutput(ExtractCommand& command, ArchiveReader& reader, const EntryHeader& entry, uint32_t unixMode,
                  DiskFile& output, char* destination, wchar* wideDestination);
  // Sends the entry's data through the pipe into `output` (null: nowhere)
  // and moves to the next block. False when the CRC does not match.
  bool DecodeData(ArchiveReader& reader, const EntryHeader& entry, DiskFile* output, bool decodeOnly);
  // Sets the times and attributes; a replacement written beside an existing
  // file takes its place. False (reported) when it could not.
  bool FinishOutput(const ExtractCommand& command, const EntryHeader& entry, uint32_t unixMode, DiskFile& output,
                    const char* destination, const wchar* wideDestination);
  // The password for encrypted entries, asked for once; false when there is none.
  bool HavePassword(const char* archivedName);
  void ExtractFolder(ExtractCommand& command, const EntryHeader& entry, bool extract, uint32_t unixMode,
                     char* destination, wchar* wideDestination);
  // The entry is out: sub-blocks that follow apply to it.
  void RememberDestination(const char* destination, const wchar* wideDestination);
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
// Creates `output` under a new name in the folder of `destination`, where a
// file that replaces the one at `destination` is written until it is whole.
bool CreateBeside(DiskFile& output, const char* destination, const wchar* wideDestination);
// Frees a name held by another file only through its 8.3 short name.
bool FreeShortName(const char* name, const wchar* wideName);
