// One file header: selection, a safe destination name, the output file, the
// data through the pipe and decoder, the CRC check, times and attributes.
// Entries of a solid archive that are not extracted are still decoded (output
// discarded) so that the solid stream stays intact.
#include "archive/error_reporter.h"
#include "extract/extractor.h"
#include "extract/file_mask.h"
#include "support/file_finder.h"
#include "support/file_system.h"
#include "support/path.h"
#include "support/random.h"
#include "support/system.h"
#include "support/text.h"
#include "support/report.h"
#include "support/strings.h"
#include "unpack/lz_decoder.h"

namespace {

// Large outputs get their final length before writing, unless the ratio is
// implausible (a damaged header must not make us allocate terabytes).
constexpr uint64_t PREALLOCATE_LIMIT = 100000000;

bool IsDecodableVersion(uint8_t version) { return version == 29 || version == 36; }

// A destination that writing would not keep inside the extraction path is
// refused: a link below the path leads elsewhere (writing, setting modes or
// times through it would change other files), and a device name reaches the
// device. A link at a file entry's own name is not in the way: creating the
// file replaces the link.
bool RefusedDestination(const ExtractCommand& command, const EntryHeader& entry, const char* destination,
                        const wchar* wideDestination) {
  bool wide = wideDestination[0] != 0;
  const wchar* wideName = wide ? wideDestination : nullptr;
  size_t trusted = wide ? WideLength(command.wideExtractionPath) : TextLength(command.extractionPath);
  if (!NamesDeviceFile(destination, wideName) && !LinkOnTheWay(destination, wideName, trusted, entry.IsFolder()))
    return false;
  Report::ReportError(Report::LoadText(entry.IsFolder() ? STR_CANNOT_CREATE_FOLDER : STR_CANNOT_CREATE),
                      destination);
  ErrorReporter::RecordExitCode(EXIT_CREATE);
  return true;
}

}  // namespace

bool Extractor::ExtractEntry(ExtractCommand& command, ArchiveReader& reader) {
  EntryHeader& entry = reader.fileHeader;
  previousEntryExtracted = false;
  if (signatureSeen) return false;

  OemToAnsi(entry.name, entry.name, NAME_SIZE);
  char archivedName[NAME_SIZE];
  wchar wideArchivedName[NAME_SIZE];
  CopyTextBounded(archivedName, entry.name, NAME_SIZE);
  wideArchivedName[0] = 0;
  bool selected = SelectEntry(command.fileMasks, entry.name, entry.wideName, nullptr) != 0 &&
                  (command.excludeMasks.Count() == 0 ||
                   SelectEntry(command.excludeMasks, entry.name, entry.wideName, nullptr) == 0);
  if ((entry.flags & ENTRY_UNICODE) != 0) {
    StripToRelativeWide(entry.wideName, wideArchivedName);
    char converted[NAME_SIZE];
    if (WideToAnsi(wideArchivedName, converted, NAME_SIZE) && IsValidName(converted))
      CopyText(archivedName, converted);
  }
  StripToRelative(archivedName, archivedName);

  if (entry.hostSystem <= HOST_MAX_WINDOWS_LAYOUT && (entry.attributes & ATTR_VOLUME_LABEL) != 0)
    return true;
  if ((entry.flags & ENTRY_VERSION) != 0) selected = false;
  // Permission bits of an entry made on Unix, when the command restores them.
  uint32_t unixMode = 0;
  if (entry.hostSystem == HOST_UNIX && command.restoreUnixModes)
    unixMode = entry.attributes & (command.restoreSetId ? 07777u : 01777u);
  if (entry.hostSystem > HOST_MAX_WINDOWS_LAYOUT)
    entry.attributes = entry.IsFolder() ? ATTR_DIRECTORY : ATTR_ARCHIVE;
  continuesInNextVolume = (entry.flags & ENTRY_CONTINUES_IN_NEXT) != 0;
  reader.Seek(reader.followingBlockOffset - static_cast<int64_t>(entry.fullPackedSize), SEEK_FROM_BEGIN);

  // An entry that is not selected is passed over, unless the archive is
  // solid: then it is decoded with its output discarded, so that the solid
  // stream stays intact.
  bool decodeOnly = !selected;
  if (!selected && !reader.solid) return PassOver(reader);
  if (!Report::LogFileStart(archivedName, decodeOnly)) return false;
  if ((entry.flags & ENTRY_ENCRYPTED) != 0 && password[0] == 0 && !HavePassword(archivedName)) {
    if (!command.skipWithoutPassword) {
      Report::LogError(nullptr);
      Report::LogError(Report::LoadText(STR_WRONG_PASSWORD), archivedName);
      return false;
    }
    // Without a key the data is noise: the entry is passed over, and the
    // entries after it still come out.
    Report::ReportError(Report::LoadText(STR_NEEDS_PASSWORD), archivedName);
    ErrorReporter::RecordExitCode(EXIT_WARNING);
    return PassOver(reader);
  }

  char destination[NAME_SIZE];
  wchar wideDestination[NAME_SIZE];
  ChooseDestination(command, entry, archivedName, wideArchivedName, destination, wideDestination);
  bool extract = !decodeOnly && (entry.flags & ENTRY_CONTINUED_FROM_PREVIOUS) == 0;
  if (!IsDecodableVersion(entry.unpackVersion) && entry.method != METHOD_STORE) {
    Report::ReportError(Report::LoadText(STR_UNKNOWN_METHOD), archivedName);
    extract = false;
    ErrorReporter::RecordExitCode(EXIT_WARNING);
  }
  if (extract && !command.testOnly && !command.toStandardOutput &&
      RefusedDestination(command, entry, destination, wideDestination))
    extract = false;
  if (entry.IsFolder()) {
    ExtractFolder(command, entry, extract && !command.testOnly && !command.toStandardOutput, unixMode,
                  destination, wideDestination);
    return true;
  }

  // Testing decodes and checks without an output file; standard output takes
  // the bytes of every entry in turn.
  bool test = extract && command.testOnly;
  bool toStandardOutput = extract && !test && command.toStandardOutput;
  DiskFile output;
  if (toStandardOutput)
    output.UseStandardOutput();
  else if (extract && !test)
    extract = OpenOutput(command, reader, entry, unixMode, output, destination, wideDestination);
  if (!extract) {
    if (!reader.solid) return PassOver(reader);
    decodeOnly = test = true;
  }
  if (!decodeOnly) fileCount++;
  bool intact = DecodeData(reader, entry, test ? nullptr : &output, decodeOnly);
  // The header is now that of the entry's last part.
  continuesInNextVolume = (entry.flags & ENTRY_CONTINUES_IN_NEXT) != 0;
  if (!decodeOnly && !intact) {
    // A set that ended inside the entry has said why; the cut file is not
    // damaged data, so no CRC message follows.
    if (!pipe.VolumeSwitchFailed())
      Report::ReportError(
          Report::LoadText((entry.flags & ENTRY_ENCRYPTED) != 0 ? STR_CRC_ENCRYPTED : STR_CRC_FAILED), archivedName);
    ErrorReporter::RecordExitCode(EXIT_CRC);
  }
  bool finished = intact;
  if (toStandardOutput)
    output.Detach();  // standard output serves the next entry too
  else if (!test && intact && output.IsOpen())
    finished = FinishOutput(command, entry, unixMode, output, destination, wideDestination);
  if (!decodeOnly && finished) {
    totals.files++;
    totals.bytes += pipe.UnpackedWritten();
  }
  // A damaged output stays open, so that destroying its object deletes it.
  return !pipe.VolumeSwitchFailed() && reader.IsOpen();
}

bool Extractor::HavePassword(const char* archivedName) {
  // Asked once: without an answer every encrypted entry is passed over.
  if (passwordCancelled) return false;
  if (Report::AskPassword(archivedName, password)) return true;
  passwordCancelled = true;
  return false;
}

bool Extractor::PassOver(ArchiveReader& reader) {
  if (!reader.IsOpen()) return false;
  reader.MoveToNextBlock();
  return true;
}

void Extractor::ChooseDestination(const ExtractCommand& command, const EntryHeader& entry,
                                  const char* archivedName, const wchar* wideArchivedName, char* destination,
                                  wchar* wideDestination) {
  // A name that strips to nothing names no file; with an extraction path it
  // must not name the destination folder itself.
  destination[0] = 0;
  if (archivedName[0] != 0) {
    CopyTextBounded(destination, command.extractionPath, NAME_SIZE);
    AppendTextBounded(destination, archivedName, NAME_SIZE);
  }
  wideDestination[0] = 0;
  if ((entry.flags & ENTRY_UNICODE) != 0 && wideArchivedName[0] != 0) {
    CopyWideBounded(wideDestination, command.wideExtractionPath, NAME_SIZE);
    size_t used = WideLength(wideDestination);
    CopyWideBounded(wideDestination + used, wideArchivedName, NAME_SIZE - used);
  }
}

bool Extractor::OpenOutput(ExtractCommand& command, ArchiveReader& reader, const EntryHeader& entry,
                           uint32_t unixMode, DiskFile& output, char* destination, wchar* wideDestination) {
  bool rejected = false;
  if (!CreateOutput(command, &output, destination, wideDestination, entry.dosTime, entry.fullUnpackedSize,
                    &rejected)) {
    if (rejected) {
      totals.skipped++;
      return false;
    }
    // A name the system refuses in either form is repaired, in the ANSI form.
    bool repairable = !IsValidName(destination) || (wideDestination[0] != 0 && !IsValidName(wideDestination));
    if (!repairable || !command.reportRepairedNames) {
      ErrorReporter::ReportCreateFailure(destination);
      ErrorReporter::RecordExitCode(EXIT_CREATE);
    }
    if (!repairable) return false;
    char original[NAME_SIZE];
    CopyText(original, destination);
    if (!command.reportRepairedNames) Report::ReportError(Report::LoadText(STR_REPAIRING_NAME));
    ReplaceBadChars(destination, true);
    MakePath(destination, nullptr, true);
    wideDestination[0] = 0;
    if (!CreateOutput(command, &output, destination, wideDestination, entry.dosTime, entry.fullUnpackedSize,
                      &rejected)) {
      if (rejected) {
        totals.skipped++;
        return false;
      }
      ErrorReporter::ReportCreateFailure(command.reportRepairedNames ? original : destination);
      ErrorReporter::RecordExitCode(EXIT_CREATE);
      return false;
    }
    if (command.reportRepairedNames) {
      Report::LogMessage(Report::LoadText(STR_EXTRACTED_AS), original, destination);
      ErrorReporter::RecordExitCode(EXIT_WARNING);
    }
  }
  // Never more readable than the archive says, not even while it is written.
  if (unixMode != 0) SetUnixMode(output.name, output.wideName[0] != 0 ? output.wideName : nullptr, unixMode & 0777);
  if (output.IsDevice()) {
    Report::ReportError(Report::LoadText(STR_DEVICE_OUTPUT));
    ErrorReporter::ReportWriteFailure(destination);
  }
  if (!reader.headerDamaged && !entry.SizeUnknown() && entry.fullPackedSize * MAX_PLAUSIBLE_RATIO > entry.fullUnpackedSize &&
      (entry.fullUnpackedSize < PREALLOCATE_LIMIT || static_cast<uint64_t>(reader.Length()) > entry.fullPackedSize))
    output.SetLengthAndRewind(static_cast<int64_t>(entry.fullUnpackedSize));
  return true;
}

bool Extractor::DecodeData(ArchiveReader& reader, const EntryHeader& entry, DiskFile* output, bool decodeOnly) {
  pipe.StartEntry(&reader, &entry, entry.fullPackedSize);
  pipe.SetDecryption((entry.flags & ENTRY_ENCRYPTED) != 0 ? entry.unpackVersion : 0, password,
                     (entry.flags & ENTRY_SALT) != 0 ? entry.salt : nullptr, entry.unpackVersion >= 36);
  pipe.SetOutput(output, output != nullptr, !decodeOnly);
  // The CRC covers only the bytes decoded: data that ends early can match it.
  bool complete = true;
  if ((entry.flags & ENTRY_CONTINUED_FROM_PREVIOUS) == 0) {
    if (entry.method == METHOD_STORE)
      pipe.CopyStored(static_cast<int64_t>(entry.fullUnpackedSize));
    else
      decoder->DecodeEntry(entry.unpackVersion, (entry.flags & ENTRY_SOLID) != 0,
                           static_cast<int64_t>(entry.fullUnpackedSize));
    // An entry whose size was not known when it was packed ends with its
    // packed data: only its CRC tells whether it is whole.
    complete = entry.SizeUnknown() || pipe.UnpackedWritten() == entry.fullUnpackedSize;
  }
  if (reader.IsOpen()) reader.MoveToNextBlock();
  return decodeOnly || (complete && pipe.UnpackedCrc() == entry.dataCrc);
}

bool Extractor::FinishOutput(const ExtractCommand& command, const EntryHeader& entry, uint32_t unixMode,
                             DiskFile& output, const char* destination, const wchar* wideDestination) {
  output.SetTimes(command.setModificationTime != 0 ? &entry.modified : nullptr,
                  command.setCreationTime != 0 ? &entry.created : nullptr,
                  command.setAccessTime != 0 ? &entry.accessed : nullptr);
  const wchar* wide = wideDestination[0] != 0 ? wideDestination : nullptr;
  if (TextsEqual(output.name, destination) != 0) {
    // A replacement written beside the file it replaces takes its place
    // only now that it is whole.
    output.Close();
    if (!ReplaceByName(output.name, output.wideName[0] != 0 ? output.wideName : nullptr, destination, wide)) {
      ErrorReporter::ReportCreateFailure(destination);
      ErrorReporter::RecordExitCode(EXIT_CREATE);
      output.Delete();
      return false;
    }
  } else {
    output.Close();
  }
  if (unixMode == 0 || !SetUnixMode(destination, wide, unixMode)) SetAttributesByName(destination, wide, entry.attributes);
  RememberDestination(destination, wideDestination);
  return true;
}

void Extractor::ExtractFolder(ExtractCommand& command, const EntryHeader& entry, bool extract, uint32_t unixMode,
                              char* destination, wchar* wideDestination) {
  if (!extract) return;
  fileCount++;
  const wchar* wide = wideDestination[0] != 0 ? wideDestination : nullptr;
  bool made = MakeFolder(destination, wide, entry.attributes) == 0;
  bool exists = false;
  if (!made) {
    exists = Exists(destination, wide);
    if (exists && !IsFolderAttribute(GetAttributes(destination, wide))) {
      // A file is in the way: the overwrite prompt decides whether it goes.
      bool rejected = false;
      CreateOutput(command, nullptr, destination, wideDestination, entry.dosTime, entry.fullUnpackedSize,
                   &rejected);
      wide = wideDestination[0] != 0 ? wideDestination : nullptr;
      exists = false;
    }
    MakePath(destination, wide, true);
    made = MakeFolder(destination, wide, entry.attributes) == 0;
  }
  if (made) {
    RememberDestination(destination, wideDestination);
  } else if (exists) {
    SetAttributesByName(destination, wide, entry.attributes);
    RememberDestination(destination, wideDestination);
  } else {
    Report::ReportError(Report::LoadText(STR_CANNOT_CREATE_FOLDER), destination);
    ErrorReporter::RecordExitCode(EXIT_CREATE);
  }
  if (!previousEntryExtracted) return;
  totals.folders++;
  if (unixMode != 0) SetUnixMode(destination, wide, unixMode);
  SetTimesByName(destination, &entry.modified, nullptr, nullptr);
}

void Extractor::RememberDestination(const char* destination, const wchar* wideDestination) {
  CopyTextBounded(destinationName, destination, NAME_SIZE);
  CopyWideBounded(wideDestinationName, wideDestination, NAME_SIZE);
  previousEntryExtracted = true;
}

bool CreateOutput(ExtractCommand& command, DiskFile* output, char* destination, wchar* wideDestination,
                  uint32_t dosTime, uint64_t unpackedSize, bool* rejected) {
  *rejected = false;
  bool shortNameTried = false, replacing = false;
  auto wide = [&]() -> const wchar* { return wideDestination[0] != 0 ? wideDestination : nullptr; };
  while (Exists(destination, wide())) {
    if (!shortNameTried) {
      shortNameTried = true;
      if (FreeShortName(destination, wide())) continue;
    }
    char answerName[NAME_SIZE];
    CopyText(answerName, destination);
    OverwriteAnswer answer = Report::AskOverwrite(answerName, unpackedSize, dosTime);
    if (answer == OVERWRITE_YES) {
      replacing = true;
      break;
    }
    if (answer == OVERWRITE_NO) {
      *rejected = true;
      return false;
    }
    if (answer == OVERWRITE_CANCEL) ErrorReporter::FatalExit(EXIT_USER_BREAK);
    if (answer == OVERWRITE_RENAMED) {
      if (NameStart(answerName) == answerName) {
        char* namePart = NameStart(destination);
        CopyTextBounded(namePart, answerName, NAME_SIZE - static_cast<size_t>(namePart - destination));
      } else if (command.extractionPath[0] != 0 && !StartsWithDriveLetter(answerName) &&
                 !IsSeparator(answerName[0])) {
        // A relative new name stays below the extraction folder.
        CopyTextBounded(destination, command.extractionPath, NAME_SIZE);
        AppendTextBounded(destination, answerName, NAME_SIZE);
      } else {
        CopyText(destination, answerName);
      }
      wideDestination[0] = 0;
    }
  }
  // The user agreed to the new file, not to a damaged or half-written one:
  // an existing file stays as it is until its replacement is whole. (A
  // folder in the way is not replaced: creating fails below.)
  if (output != nullptr && replacing && !IsFolderAttribute(GetAttributes(destination, wide())))
    return CreateBeside(*output, destination, wideDestination);
  if (output != nullptr && output->Create(destination, wide())) return true;
  ClearAttributes(destination, wide());
  MakePath(destination, wide(), true);
  if (output != nullptr) return output->Create(destination, wide());
  return DeleteByName(destination, wide());
}

bool CreateBeside(DiskFile& output, const char* destination, const wchar* wideDestination) {
  // A name in the destination's folder that nothing else uses: a random part,
  // and the file is created only where nothing is.
  char name[NAME_SIZE];
  wchar wideName[NAME_SIZE];
  for (int attempt = 0; attempt < 16; attempt++) {
    uint8_t r[4];
    if (!FillRandom(r, sizeof(r))) return false;
    char part[24];
    FormatText(part, sizeof(part), "quv%02x%02x%02x%02x.tmp", r[0], r[1], r[2], r[3]);
    CopyFolderPart(destination, name);
    if (TextLength(name) + TextLength(part) >= NAME_SIZE) return false;
    AppendTextBounded(name, part, NAME_SIZE);
    wideName[0] = 0;
    if (wideDestination[0] != 0) {
      size_t folder = static_cast<size_t>(NameStartWide(wideDestination) - wideDestination);
      if (folder + TextLength(part) >= NAME_SIZE) return false;
      CopyWideBounded(wideName, wideDestination, folder + 1);
      for (size_t i = 0; part[i] != 0; i++) wideName[folder + i] = static_cast<wchar>(part[i]);
      wideName[folder + TextLength(part)] = 0;
    }
    if (output.CreateNew(name, wideName[0] != 0 ? wideName : nullptr)) return true;
    // Another try only when the name was taken; the caller shows this reason.
    int reason = SystemError();
    if (!Exists(name, wideName[0] != 0 ? wideName : nullptr)) {
      SetSystemError(reason);
      return false;
    }
  }
  return false;
}

bool FreeShortName(const char* name, const wchar* wideName) {
  FindData found;
  if (!FileFinder::FindOne(name, wideName, &found)) return false;
  if (found.name[0] == 0 || found.shortName[0] == 0) return false;
  if (CompareNoCase(NameStart(found.name), found.shortName) == 0) return false;
  if (CompareNoCase(NameStart(name), found.shortName) != 0) return false;

  char folder[NAME_SIZE], temporary[NAME_SIZE];
  CopyFolderPart(found.name, folder);
  bool freeFound = false;
  for (int n = 0; n < 10000; n += 123) {
    FormatText(temporary, sizeof(temporary), "%srtmp%d", folder, n);
    if (!Exists(temporary, nullptr)) {
      freeFound = true;
      break;
    }
  }
  if (!freeFound || !RenameFile(found.name, temporary)) return false;
  // Hold the short name while the file gets a new one by its rename back.
  DiskFile holder;
  bool created = !Exists(name, nullptr) && holder.Create(name, nullptr);
  RenameFile(temporary, found.name);
  if (created) {
    holder.Close();
    holder.Delete();
  }
  return true;
}
