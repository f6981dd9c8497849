// The pipe between the archive and the decoders: reads an entry's packed
// bytes (stopping at the end of its data in the current volume), decrypts
// them when the entry is encrypted, takes the decoded bytes to the output
// file, a memory block or nowhere, and keeps the CRC-32 and the counters of
// both sides.
#pragma once

#include "archive/archive_reader.h"
#include "crypt/aes_decryptor.h"

// No real stream unpacks to more than this many times its packed size: a
// larger declared size comes from a damaged header.
constexpr uint64_t MAX_PLAUSIBLE_RATIO = 2048;

class UnpackIO {
 public:
  UnpackIO() = default;
  UnpackIO(const UnpackIO&) = delete;
  UnpackIO& operator=(const UnpackIO&) = delete;

  // What the callers set for each entry. StartEntry begins the packed data
  // of `header` (`packedSize` bytes in this volume, at the reader's position),
  // clears the counters and CRCs and reads the data as it is stored until
  // SetDecryption says otherwise; the output stays as it was set.
  void StartEntry(ArchiveReader* source, const EntryHeader* header, uint64_t packedSize);
  // Decrypts the packed bytes from here on when `method` (the entry's unpack
  // version, 0 for an entry that is not encrypted) is not 0 and there is a
  // password; `salt` is null for entries without one.
  void SetDecryption(uint8_t method, const char* password, const uint8_t* salt, bool version36);
  // The decoded bytes go to `destination`, or nowhere when it is null or
  // `write` is false; they are counted either way. Without `keepCrc` no CRC
  // is kept (an entry decoded only to keep a solid stream going).
  void SetOutput(DiskFile* destination, bool write, bool keepCrc);
  // The decoded bytes go to memory instead; a block that does not fit is
  // dropped whole.
  void SetMemoryOutput(uint8_t* address, size_t size);
  // Shows progress through an archive of this many bytes while reading;
  // until set, no progress is shown.
  void ShowProgressOf(uint64_t archiveLength);

  // The letter of the running command, passed to the volume switch ('X'
  // logs each further volume).
  void SetCommandLetter(char letter) { commandLetter = letter; }

  // For tests, fuzzing and benchmarks: packed bytes come from memory instead
  // of an archive. Clears the counters and CRCs as StartEntry does.
  void SetMemoryInput(const uint8_t* data, size_t size);

  // The decoders' side. ReadPacked returns the bytes delivered (0 at the end
  // of the entry's packed data), or -1. While decrypting, count must be a
  // multiple of 16: the whole blocks covering what was delivered are
  // decrypted in place.
  int ReadPacked(uint8_t* buffer, int count);
  void WriteUnpacked(const uint8_t* data, size_t count);
  // Copies a stored entry; size < 0 means unknown (copy to the end of the data).
  void CopyStored(int64_t size);

  // What the entry gave.
  uint32_t UnpackedCrc() const { return ~unpackedCrc; }
  uint32_t PackedCrc() const { return ~packedCrc; }
  uint64_t PackedRead() const { return packedRead; }
  uint64_t UnpackedWritten() const { return unpackedWritten; }
  // The entry's data went on in a next volume that could not be read.
  bool VolumeSwitchFailed() const { return volumeSwitchFailed; }

 private:
  void ClearCounters();
  // The part in this volume is used up and the data goes on in the next:
  // moves there and takes the new part's size. False when it is not there.
  bool SwitchVolume();

  ArchiveReader* source = nullptr;
  const EntryHeader* header = nullptr;
  uint64_t packedLeft = 0;
  bool continuesInNextVolume = false;
  bool volumeSwitchFailed = false;
  char commandLetter = 0;
  uint64_t packedRead = 0;
  uint64_t unpackedWritten = 0;
  uint32_t unpackedCrc = 0xFFFFFFFF;
  uint32_t packedCrc = 0xFFFFFFFF;
  uint8_t decryptMode = 0;  // 0, or the unpack version given to SetDecryption
  AesDecryptor decryptor;   // keeps the chain from one read to the next

  DiskFile* destination = nullptr;
  bool writeDisabled = false;
  bool crcDisabled = false;
  bool memoryOutput = false;
  uint8_t* memoryOutputPos = nullptr;
  size_t memoryOutputLeft = 0;
  uint64_t progressTotal = 0;
  bool progressShown = false;

  const uint8_t* memoryInput = nullptr;  // set: packed bytes come from here
};
