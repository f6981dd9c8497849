#include "extract/extractor.h"

#include "archive/error_reporter.h"
#include "extract/ntfs_extras.h"
#include "crypt/crc32.h"
#include "crypt/key_cache.h"
#include "support/path.h"
#include "support/text.h"
#include "support/report.h"
#include "support/strings.h"
#include "unpack/lz_decoder.h"

void StartExtraction(const char* archivePath) {
  ExtractCommand command;
  command.command[0] = 'X';
  command.fileMasks.Add("*");
  command.archiveNames.Add(archivePath);
  command.restoreSecurity = true;
  command.setModificationTime = 4;
  RunExtraction(command);
}

void RunExtraction(ExtractCommand& command, ExtractTotals* totals) {
  Crc32::BuildTable();
  ErrorReporter::Reset();
  {
    Extractor extractor;
    extractor.ExtractAllArchives(command);
    if (totals != nullptr) *totals = extractor.totals;
  }
  // Nothing decrypts after the extraction: the passwords and keys go.
  keyCache.Wipe();
}

Extractor::Extractor() : decoder(new LzDecoder(&pipe)) {}

Extractor::~Extractor() {
  delete decoder;
  WipeBytes(password, sizeof(password));
}

void Extractor::ExtractAllArchives(ExtractCommand& command) {
  passwordCancelled = false;
  pipe.SetCommandLetter(command.command[0]);
  command.archiveNames.Rewind();
  while (command.archiveNames.Next(archiveName, wideArchiveName, NAME_SIZE))
    ExtractOneArchive(command);
  if (fileCount == 0 && totals.skipped == 0) {
    if (!passwordCancelled) Report::ReportError(Report::LoadText(STR_NOTHING_EXTRACTED));
    ErrorReporter::RecordExitCode(EXIT_WARNING);
  }
}

void Extractor::ExtractOneArchive(ExtractCommand& command) {
  ArchiveReader reader(command.password);
  if (!reader.OpenOrReport(archiveName, wideArchiveName[0] != 0 ? wideArchiveName : nullptr)) {
    ErrorReporter::RecordExitCode(EXIT_OPEN);
    return;
  }
  if (!reader.DetectArchive(true)) {
    if (command.reportNotArchive) {
      Report::ReportError("%s: %s", archiveName, Report::LoadText(STR_UNKNOWN_FORMAT));
      ErrorReporter::RecordExitCode(EXIT_FATAL);
    } else if (HasExtension(archiveName, "quv")) {
      // Only a file that claims to be an archive by its name is a warning.
      ErrorReporter::RecordExitCode(EXIT_WARNING);
    }
    return;
  }
  if (command.onLaterVolume != nullptr && reader.IsLaterVolume()) command.onLaterVolume(reader);
  if (!reader.IsOpen()) {
    // Encrypted headers that the password did not open: that message says
    // why nothing was extracted.
    passwordCancelled = passwordCancelled || reader.headerDamaged;
    return;
  }
  BeginArchive(command, reader);
  while (ProcessBlock(command, reader, reader.ReadBlockHeader())) {
  }
}

void Extractor::BeginArchive(ExtractCommand& command, ArchiveReader& reader) {
  pipe.ShowProgressOf(static_cast<uint64_t>(reader.Length()));
  // A password entered for one archive serves the next.
  if (command.password[0] != 0) CopyTextBounded(password, command.password, PASSWORD_SIZE);
  continuesInNextVolume = false;
  previousEntryExtracted = false;
  signatureSeen = false;
}

bool Extractor::ProcessBlock(ExtractCommand& command, ArchiveReader& reader, int headerSize) {
  if (headerSize <= 0) {
    // The volume ended without an end block while the last entry goes on.
    if (continuesInNextVolume) {
      continuesInNextVolume = false;
      return ContinueInNextVolume(command, reader);
    }
    if (reader.endedWithoutEndBlock && reader.EndBlockExpected()) {
      Report::ReportError(Report::LoadText(STR_END_MISSING), reader.name);
      ErrorReporter::RecordExitCode(EXIT_WARNING);
    }
    return false;
  }
  switch (reader.lastBlockType) {
    case BLOCK_FILE:
      return ExtractEntry(command, reader);
    case BLOCK_OLD_AUTHENTICITY:
    case BLOCK_SIGNATURE:
      signatureSeen = true;
      reader.MoveToNextBlock();
      return true;
    case BLOCK_SUB:
      if (TextsEqual(reader.subBlockHeader.name, "AV") == 0) signatureSeen = true;
      if (previousEntryExtracted) ApplySubBlock(command, reader, destinationName, wideDestinationName);
      reader.MoveToNextBlock();
      return true;
    case BLOCK_END:
      if ((reader.endHeader.flags & END_NEXT_VOLUME) == 0) return false;
      return ContinueInNextVolume(command, reader);
    default:
      reader.MoveToNextBlock();
      return true;
  }
}

bool Extractor::ContinueInNextVolume(ExtractCommand& command, ArchiveReader& reader) {
  // A set that ends early is an error: whatever was extracted is incomplete.
  if (!reader.NextVolume(nullptr, command.command[0])) {
    ErrorReporter::RecordExitCode(EXIT_WARNING);
    return false;
  }
  signatureSeen = false;
  // The next header read is the new volume's first one (or the one that
  // continues the last entry) again.
  reader.Seek(reader.currentBlockOffset, SEEK_FROM_BEGIN);
  return true;
}
