// The pipe between the archive and the decoders: reads an entry's packed
// bytes (stopping at the end of its data in the current volume), takes the
// decoded bytes to the output file, a memory block or nowhere, and keeps the
// CRC-32 and the counters of both sides.
#pragma once

#include "archive/archive_reader.h"
#include "crypt/aes_decryptor.h"

class UnpackIO {
 public:
  UnpackIO() { Reset(); }
  UnpackIO(const UnpackIO&) = delete;
  UnpackIO& operator=(const UnpackIO&) = delete;

  void Reset();
  // Each argument that is not null replaces the current one.
  void BindFiles(ArchiveReader* source, DiskFile* destination);
  // Decrypts the packed bytes from here on when `method` (the entry's unpack
  // version, 0 for an entry that is not encrypted) is not 0 and there is a
  // password; `salt` is null for entries without one.
  void SetDecryption(uint8_t method, const char* password, const uint8_t* salt, bool version36);
  void SetMemoryOutput(uint8_t* address, size_t size);
  // Packed bytes come from memory instead of the archive (tests and fuzzing).
  void SetMemoryInput(const uint8_t* data, size_t size);

  // Bytes delivered (0 at the end of the entry's packed data), or -1. While
  // decrypting, count must be a multiple of 16: the whole blocks covering
  // what was delivered are decrypted in place.
  int ReadPacked(uint8_t* buffer, int count);
  void WriteUnpacked(const uint8_t* data, size_t count);
  // Copies a stored entry; size < 0 means unknown (copy to the end of the data).
  void CopyStored(int64_t size);

  ArchiveReader* source;
  DiskFile* destination;
  const EntryHeader* headerOverride;  // flags consulted instead of the current entry's
  uint64_t packedLeft;
  bool continuesInNextVolume;
  bool volumeSwitchFailed;
  char commandLetter;
  uint64_t archiveLength;
  uint64_t packedRead;
  uint64_t unpackedWritten;
  uint32_t unpackedCrc;
  uint32_t packedCrc;
  bool writeDisabled;
  bool crcDisabled;
  bool progressEnabled;
  uint8_t decryptMode;  // 0, or the unpack version given to SetDecryption
  AesDecryptor decryptor;  // keeps the chain from one read to the next
  bool memoryOutput;
  uint8_t* memoryOutputPos;
  size_t memoryOutputLeft;
  bool memoryInputActive;
  const uint8_t* memoryInput;
};
