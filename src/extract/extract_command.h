// The settings of one extraction run.
#pragma once

#include "extract/name_list.h"

class ArchiveReader;

struct ExtractCommand {
  ExtractCommand() = default;
  ExtractCommand(const ExtractCommand&) = delete;
  ExtractCommand& operator=(const ExtractCommand&) = delete;
  ~ExtractCommand() { WipeBytes(password, sizeof(password)); }

  char command[8] = {};  // only the first letter counts: 'X' extracts with paths
  NameList archiveNames;
  NameList fileMasks;
  // Entries that these masks select are left out (quv x -x).
  NameList excludeMasks;
  // Prefix of every destination name; empty: relative to the current folder.
  char extractionPath[NAME_SIZE] = {};
  wchar wideExtractionPath[NAME_SIZE] = {};
  // Filled by the header reader when the headers are encrypted.
  char password[PASSWORD_SIZE] = {};
  bool restoreSecurity = false;
  int32_t setModificationTime = 0;
  int32_t setCreationTime = 0;
  int32_t setAccessTime = 0;
  // Decode and check every entry, write nothing (quv t).
  bool testOnly = false;
  // A named file that holds no archive is a fatal error, said so (the module
  // stays silent and keeps the format's codes).
  bool reportNotArchive = false;
  // A name the system refuses is repaired; the repaired file is a warning
  // that says what it became (quv), not a failure to create (the module).
  bool reportRepairedNames = false;
  // An encrypted entry for which no password was given is reported and
  // passed over, and the run goes on (quv, where no terminal may be there to
  // ask on); otherwise the archive ends there (the module, whose prompt's
  // Cancel stops the run).
  bool skipWithoutPassword = false;
  // Called when the archive named is a later volume of a set (quv: the run
  // starts at the set's first volume; the module is the first volume itself).
  void (*onLaterVolume)(ArchiveReader& reader) = nullptr;
  // Entries made on Unix get their recorded permission bits (quv x on POSIX);
  // set-user-id and set-group-id bits only with restoreSetId.
  bool restoreUnixModes = false;
  bool restoreSetId = false;
  // The data of the selected files goes to standard output; nothing is
  // created (quv x -so).
  bool toStandardOutput = false;
};
