// Test-only: a copy of an LzDecoder's state as an entry left it (the decoder
// names this struct as its friend), for comparing it with the state the plain
// algorithm leaves or the one a hand-built stream must leave.
#pragma once

#include <string.h>

#include "unpack/lz_decoder.h"

struct LzDecoderProbe {
  explicit LzDecoderProbe(const LzDecoder& d)
      : writePos(d.writePos),
        flushedPos(d.flushedPos),
        outputDone(d.output.Done()),
        blockMode(d.blockMode),
        tablesValid(d.tablesValid),
        lastMatchDistance(d.lastMatchDistance),
        lastMatchLength(d.lastMatchLength),
        lastLowDist(d.lastLowDist),
        lowDistRepeat(d.lowDistRepeat) {
    memcpy(repDist, d.repDist, sizeof(repDist));
    memcpy(prevLengths, d.prevLengths, sizeof(prevLengths));
  }

  uint32_t writePos;
  uint32_t flushedPos;
  int64_t outputDone;
  BlockMode blockMode;
  bool tablesValid;
  uint32_t repDist[4];
  uint32_t lastMatchDistance;
  uint32_t lastMatchLength;
  uint32_t lastLowDist;
  int lowDistRepeat;
  uint8_t prevLengths[lz::TABLE_SYMBOLS];
};
