// Arbitrary bytes as the packed data of LZ entries. The first two bytes give
// the entry's size; the rest is decoded as a non-solid entry and then once
// more as a solid one, with the state the first left. No entry may give the
// pipe more bytes than its size, and every entry must give exactly the bytes
// of the plain, step-by-step algorithm (tests/unpack/lz_reference.h), as far
// as that models the stream.
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "unpack/lz_decoder.h"
#include "unpack/lz_decoder_probe.h"
#include "unpack/lz_reference.h"

namespace {

UnpackIO io;
// Kept from run to run, because creating one clears a 4 MB window; created
// anew only after a stream that the reference does not model.
LzDecoder* decoder;
ReferenceLz* reference;
uint8_t sink[65536];

bool SameState() {
  LzDecoderProbe state(*decoder);
  return state.writePos == reference->writePos && state.flushedPos == reference->flushedPos &&
         state.tablesValid == reference->tablesValid && state.outputDone == reference->outputDone &&
         memcmp(state.repDist, reference->rep, sizeof(reference->rep)) == 0 &&
         state.lastMatchLength == reference->lastLength && state.lastMatchDistance == reference->lastDistance &&
         state.lowDistRepeat == reference->lowRepeat && state.lastLowDist == reference->lowDist;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  if (decoder == nullptr) {
    decoder = new LzDecoder(&io);
    reference = new ReferenceLz;
  }
  static const uint8_t none = 0;
  int64_t limit = data[0] | data[1] << 8;
  std::vector<uint8_t> packed(data + 2, data + size);
  for (int round = 0; round < 2; round++) {
    bool solid = round == 1;
    io.SetMemoryInput(packed.empty() ? &none : packed.data(), packed.size());
    io.SetMemoryOutput(sink, sizeof(sink));
    decoder->DecodeEntry(solid ? 36 : 29, solid, limit);
    if (io.UnpackedWritten() > static_cast<uint64_t>(limit)) abort();
    std::string expected = reference->DecodeEntry(packed, limit, solid);
    if (reference->unmodelled) {
      delete decoder;
      delete reference;
      decoder = new LzDecoder(&io);
      reference = new ReferenceLz;
      break;
    }
    if (expected.size() != io.UnpackedWritten() || memcmp(expected.data(), sink, expected.size()) != 0) abort();
    if (!SameState()) abort();
  }
  return 0;
}
