// The settings of one extraction run.
#pragma once

#include "extract/name_list.h"

struct ExtractCommand {
  ExtractCommand() = default;
  ExtractCommand(const ExtractCommand&) = delete;
  ExtractCommand& operator=(const ExtractCommand&) = delete;
  ~ExtractCommand() { WipeBytes(password, sizeof(password)); }

  char command[8] = {};  // only the first letter counts: 'X' extracts with paths
  NameList archiveNames;
  NameList fileMasks;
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
  // Say so when a named file holds no archive (the module stays silent).
  bool reportNotArchive = false;
};
