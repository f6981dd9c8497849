// PPM blocks from arbitrary bytes, read as the LZ decoder reads PPM entries
// (block headers, literals, escape codes 0 and 2, failure ends the entry,
// the next entry continues the model). The first byte chooses the case:
//   0  arbitrary bytes after a valid reset header (order and memory from
//      the second byte);
//   1  arbitrary bytes from the first header on;
//   2  a round trip: the rest packed by the encoder at the order of the
//      second byte, decoded, and compared (any difference aborts).
// The model memory of every header is capped at 4 MB, and decoding stops
// at 64 KB of output or a few bytes past the input, so that each run is
// quick.
#include <stdlib.h>

#include <vector>

#include "pack/ppm_encoder.h"
#include "unpack/ppm_coders.h"
#include "unpack/ppm_model.h"

namespace {

constexpr size_t MAX_OUTPUT = 64 * 1024;
// Past the end the source reads zeros; a few are part of the data (the
// coder reads ahead), more only repeat the same work.
constexpr size_t MAX_OVERRUN = 8;

PpmModel* model;

// Decodes entries until the input is used up or the output limit is reached.
void DecodeEntries(std::vector<uint8_t>& stream, std::vector<uint8_t>* out) {
  MemorySource source(stream);
  RangeDecoder<MemorySource> coder(&source);
  int escape = 2;
  auto startBlock = [&] {
    if (source.pos + 1 < stream.size() && (stream[source.pos] & 0x20)) stream[source.pos + 1] &= 3;
    return model->StartBlock(coder, &escape);
  };
  while (source.pos < stream.size() && out->size() < MAX_OUTPUT) {
    if (!startBlock()) continue;
    while (out->size() < MAX_OUTPUT && source.pos <= stream.size() + MAX_OVERRUN) {
      int c = model->DecodeByte(coder);
      if (c < 0) break;
      if (c != escape) {
        out->push_back(static_cast<uint8_t>(c));
        continue;
      }
      int code = model->DecodeByte(coder);
      if (code < 0 || code == 2) break;
      if (code == 0) {
        if (!startBlock()) break;
        continue;
      }
      out->push_back(static_cast<uint8_t>(escape));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  if (model == nullptr) model = new PpmModel;
  int mode = data[0] % 3;
  int order = 2 + data[1] % 15;
  std::vector<uint8_t> rest(data + 2, data + size);
  std::vector<uint8_t> stream;
  std::vector<uint8_t> out;
  if (mode == 0) {
    // The header, then the rest.
    stream.assign(data, data + size);
    stream[0] = static_cast<uint8_t>(0xA0 | (order - 1));
    stream[1] = static_cast<uint8_t>(data[1] >> 6);
    DecodeEntries(stream, &out);
  } else if (mode == 1) {
    stream = rest;
    DecodeEntries(stream, &out);
  } else {
    if (rest.size() > MAX_OUTPUT) rest.resize(MAX_OUTPUT);
    PpmEncoder encoder(&stream);
    if (!encoder.StartBlock(order, 1 + (data[1] >> 6), 2, true)) abort();
    for (uint8_t b : rest) encoder.EncodeLiteral(b);
    encoder.FinishEntry();
    if (encoder.Failed()) return 0;
    model->Stop();
    DecodeEntries(stream, &out);
    if (out != rest) abort();
  }
  return 0;
}
