// Arbitrary bytes as the packed data of LZ entries. The first two bytes give
// the entry's size; the rest is decoded as a non-solid entry and then once
// more as a solid one, with the state the first left. No entry may give the
// pipe more bytes than its size.
#include <stdlib.h>

#include "unpack/lz_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static UnpackIO io;
  // One decoder for all runs: creating one clears a 4 MB window.
  static LzDecoder decoder(&io);
  static uint8_t sink[65536];
  int64_t limit = data[0] | data[1] << 8;
  for (int round = 0; round < 2; round++) {
    bool solid = round == 1;
    io.Reset();
    io.SetMemoryInput(data + 2, size - 2);
    io.SetMemoryOutput(sink, sizeof(sink));
    decoder.outputLimit = limit;
    decoder.DecodeEntry(solid ? 36 : 29, solid);
    if (io.unpackedWritten > static_cast<uint64_t>(limit)) abort();
  }
  return 0;
}
