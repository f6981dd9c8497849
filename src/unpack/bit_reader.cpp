#include "unpack/bit_reader.h"

#include "support/memory.h"

BitReader::BitReader() : bytePos(0), bitPos(0) {
  // Cleared once so that a damaged stream that reads past the valid bytes
  // reads the same values on every run.
  buffer = static_cast<uint8_t*>(HeapAllocateOrExit(BUFFER_SIZE + BUFFER_SLACK));
  FillBytes(buffer, 0, BUFFER_SIZE + BUFFER_SLACK);
}

BitReader::~BitReader() { HeapRelease(buffer); }

void BitReader::ResetOnto(const uint8_t* data, int size) {
  if (size > BUFFER_SIZE) size = BUFFER_SIZE;
  if (size > 0) CopyBytes(buffer, data, static_cast<size_t>(size));
  bytePos = 0;
  bitPos = 0;
}
