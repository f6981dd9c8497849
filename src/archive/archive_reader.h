// The open archive: a DiskFile that also knows where the archive starts inside
// it, the header records read so far and the reading positions.
#pragma once

#include "archive/block_headers.h"
#include "archive/disk_file.h"
#include "crypt/key_cache.h"

class ArchiveReader : public DiskFile {
 public:
  // `password` is the PASSWORD_SIZE buffer of the settings in force; the
  // reader keeps its own when none is given. Encrypted headers fill it.
  explicit ArchiveReader(char* password = nullptr);
  ~ArchiveReader() override;

  // Opens the file and checks that it holds an archive; logs the failures.
  bool OpenArchive(const char* name, const wchar* wide);
  // Finds the signature (at offset 0 or within the first 512 KB) and checks
  // the main header. The file must be open at offset 0; it is left after the
  // main header.
  bool DetectArchive(bool acceptDamaged);
  // Returns only when DetectArchive succeeded; otherwise the process ends.
  void CheckArchiveOrExit(bool acceptDamaged);

  // Reads the header at the current position: its size in bytes, or 0 when
  // no header was read.
  int ReadBlockHeader();
  void MoveToNextBlock();
  int FindBlockOfType(int type);
  int FindNamedSubBlock(const char* subName);

  // Closes this volume and opens the next one of the set (volume.cpp),
  // asking the user when it is not found. `partCrc` is the CRC of the packed
  // bytes of the part just read, when a pipe was reading one; it is checked
  // against the part's header. With the command letter 'X' the move is
  // logged. On success the new volume is positioned at the data of the block
  // that continues the last one (or after the first header when nothing
  // continues); on failure the previous volume is open again where it was.
  bool NextVolume(const uint32_t* partCrc, char commandLetter);
  // A later volume of a set (the main header says so) is closed, and the
  // set's first volume opened and detected in its place (volume.cpp). False
  // when that volume cannot be found; this one stays open then.
  bool IsLaterVolume() const {
    return (mainHeader.flags & (MAIN_VOLUME | MAIN_FIRST_VOLUME)) == MAIN_VOLUME;
  }
  bool OpenFirstVolume();

  // The password of encrypted headers (the constructor's buffer).
  char* password;

  // What the headers read so far said, and where the reading stands.
  int lastBlockType = 0;
  MainHeader mainHeader = {};
  EntryHeader fileHeader;
  EndHeader endHeader = {};
  EntryHeader subBlockHeader;
  uint16_t computedHeaderCrc = 0;  // of the last header read
  bool headerDamaged = false;      // a header so far failed its check
  int64_t currentBlockOffset = 0;
  int64_t followingBlockOffset = 0;
  int64_t archiveStart = 0;
  bool solid = false;
  bool commented = false;
  bool encryptedHeaders = false;
  // The blocks ended where a header would start, with no end-of-archive
  // block read: the archive may have been cut at a block boundary.
  bool endedWithoutEndBlock = false;
  // Whether the writer ended its archives with an end-of-archive block: every
  // writer of unpack version 29 does, and volumes of a set are chained by
  // them. Only entries of older versions alone show a writer that may not
  // (an archive without entries is no complete archive of any writer).
  bool EndBlockExpected() const { return endBlockWriterSeen_ || !olderEntrySeen_; }

 private:
  void ReadEntryFields(class RawHeader& raw, EntryHeader& entry);
  void ReportCorruptHeader(const char* name);
  // The file ended inside a block: the archive is damaged (exit code 3).
  void ReportCut();
  // While the comment scan reads ahead, damage is not reported: the blocks it
  // reads are read again by whoever walks the archive, who reports it then.
  bool Reporting() const { return !scanning_; }

  bool scanning_ = false;
  bool endBlockWriterSeen_ = false;
  bool olderEntrySeen_ = false;

  char ownPassword[PASSWORD_SIZE] = {};
  AesDecryptor headerDecryptor;
  uint8_t headerSalt[SALT_SIZE] = {};  // read in front of the current encrypted header
  uint8_t signatureRead[SIGNATURE_SIZE] = {};
  BlockPrefix prefix = {};
  // The file's length when the archive was detected; a block that claims to
  // end beyond it is checked against the length of the moment.
  int64_t knownLength = 0;
};
