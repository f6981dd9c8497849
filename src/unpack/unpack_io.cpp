#include "unpack/unpack_io.h"

#include "crypt/crc32.h"
#include "crypt/key_cache.h"
#include "support/memory.h"
#include "support/report.h"

namespace {
constexpr int STORED_COPY_BUFFER = 65536;
}

void UnpackIO::ClearCounters() {
  volumeSwitchFailed = false;
  packedRead = 0;
  unpackedWritten = 0;
  unpackedCrc = 0xFFFFFFFF;
  packedCrc = 0xFFFFFFFF;
}

void UnpackIO::StartEntry(ArchiveReader* newSource, const EntryHeader* newHeader, uint64_t packedSize) {
  ClearCounters();
  source = newSource;
  header = newHeader;
  packedLeft = packedSize;
  continuesInNextVolume = (header->flags & ENTRY_CONTINUES_IN_NEXT) != 0;
  decryptMode = 0;
}

void UnpackIO::SetOutput(DiskFile* newDestination, bool write, bool keepCrc) {
  destination = newDestination;
  writeDisabled = !write;
  crcDisabled = !keepCrc;
  memoryOutput = false;
}

void UnpackIO::SetDecryption(uint8_t method, const char* password, const uint8_t* salt, bool version36) {
  decryptMode = password[0] != 0 ? method : 0;
  // Entries below version 29 used an encryption that is not supported: no
  // key is set for them, and their data does not pass its CRC.
  SetKeyFromPassword(decryptor, password, salt, version36, method < 29);
}

void UnpackIO::SetMemoryOutput(uint8_t* address, size_t size) {
  memoryOutput = true;
  memoryOutputPos = address;
  memoryOutputLeft = size;
}

void UnpackIO::ShowProgressOf(uint64_t archiveLength) {
  progressTotal = archiveLength;
  progressShown = true;
}

void UnpackIO::SetMemoryInput(const uint8_t* data, size_t size) {
  ClearCounters();
  memoryInput = data;
  packedLeft = size;
}

bool UnpackIO::SwitchVolume() {
  if (source == nullptr) return false;
  uint32_t partCrc = ~packedCrc;
  if (!source->NextVolume(&partCrc, commandLetter)) return false;
  // The volume switch has read the header of the next part into the record
  // this pipe follows.
  continuesInNextVolume = (header->flags & ENTRY_CONTINUES_IN_NEXT) != 0;
  packedLeft = header->fullPackedSize;
  if (progressShown) progressTotal = static_cast<uint64_t>(source->Length());
  packedRead = 0;
  packedCrc = 0xFFFFFFFF;
  return true;
}

int UnpackIO::ReadPacked(uint8_t* buffer, int count) {
  const int requested = count;
  int total = 0;
  bool failed = false;
  while (count > 0) {
    int n = packedLeft < static_cast<uint64_t>(count) ? static_cast<int>(packedLeft) : count;
    if (memoryInput != nullptr) {
      if (n > 0) CopyBytes(buffer + total, memoryInput, static_cast<size_t>(n));
      memoryInput += n;
    } else {
      if (source == nullptr || !source->IsOpen()) return -1;
      n = source->Read(buffer + total, n);
      if (n < 0) {
        failed = true;
        break;
      }
      if (continuesInNextVolume) packedCrc = Crc32::Update(packedCrc, buffer + total, static_cast<size_t>(n));
    }
    packedRead += static_cast<uint64_t>(n);
    total += n;
    count -= n;
    packedLeft -= static_cast<uint64_t>(n);
    if (packedLeft != 0 || !continuesInNextVolume) break;
    // The rest of the request comes from the next part.
    if (!SwitchVolume()) {
      volumeSwitchFailed = true;
      return -1;
    }
  }
  if (source != nullptr && progressShown)
    Report::ShowProgress(progressTotal, static_cast<uint64_t>(source->currentBlockOffset) + packedRead,
                 header->fullUnpackedSize, unpackedWritten);
  if (failed) {
    Report::PollCancel();
    return -1;
  }
  if (decryptMode != 0) {
    // The blocks that cover what arrived; a short last block (a cut archive)
    // is decrypted whole from what the buffer holds, never beyond the request.
    int covered = (total + AES_BLOCK - 1) / AES_BLOCK * AES_BLOCK;
    decryptor.DecryptBlocks(buffer, covered < requested ? covered : requested);
  }
  Report::PollCancel();
  return total;
}

void UnpackIO::WriteUnpacked(const uint8_t* data, size_t count) {
  if (memoryOutput) {
    // A block that does not fit is dropped whole.
    if (count <= memoryOutputLeft) {
      CopyBytes(memoryOutputPos, data, count);
      memoryOutputPos += count;
      memoryOutputLeft -= count;
    }
  } else if (!writeDisabled && destination != nullptr) {
    destination->Write(data, static_cast<int>(count));
  }
  unpackedWritten += count;
  if (!crcDisabled) unpackedCrc = Crc32::Update(unpackedCrc, data, count);
  Report::PollCancel();
}

void UnpackIO::CopyStored(int64_t size) {
  uint8_t* buffer = static_cast<uint8_t*>(HeapAllocateOrExit(STORED_COPY_BUFFER));
  for (;;) {
    int n = ReadPacked(buffer, STORED_COPY_BUFFER);
    if (n <= 0) break;
    if (size >= 0 && n > size) n = static_cast<int>(size);
    WriteUnpacked(buffer, static_cast<size_t>(n));
    if (size >= 0) size -= n;
  }
  HeapRelease(buffer);
}
