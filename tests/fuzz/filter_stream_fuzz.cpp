// Whole LZ streams with filter definitions. The input is read as a script
// that writes the stream behind a fixed block header whose main code gives
// every symbol 9 bits: a byte's low two bits choose a literal, a raw symbol
// (matches, repeats, block ends) followed by 16 raw bits, a filter definition
// (symbol 257, a flag byte, the body length it implies and that many bytes of
// body, a custom program or garbage alike), or a program-carrying definition
// with the body taken from the input. The entry is decoded non-solid and then
// again solid with the state it left; no entry may give the pipe more bytes
// than its size.
#include <stdlib.h>

#include <vector>

#include "unpack/lz_decoder.h"

namespace {

class Bits {
 public:
  void Put(uint32_t value, int count) {
    for (int i = count - 1; i >= 0; i--) {
      if (bitCount_ % 8 == 0) bytes_.push_back(0);
      if ((value >> i) & 1) bytes_.back() |= static_cast<uint8_t>(0x80 >> (bitCount_ % 8));
      bitCount_++;
    }
  }
  std::vector<uint8_t>& Bytes() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  size_t bitCount_ = 0;
};

// An LZ block header: the code-length code gives lengths 5, 6 and 9 two bits
// each; then 299 main symbols of 9 bits, 60 distance symbols of 6 bits and
// the 45 low-distance and repeat-length symbols of 5 bits.
void BlockHeader(Bits& out) {
  out.Put(0, 2);  // LZ, new lengths
  for (int i = 0; i < 20; i++) out.Put(i == 5 || i == 6 || i == 9 ? 2 : 0, 4);
  for (int i = 0; i < 299; i++) out.Put(2, 2);  // symbol 9
  for (int i = 0; i < 60; i++) out.Put(1, 2);   // symbol 6
  for (int i = 0; i < 45; i++) out.Put(0, 2);   // symbol 5
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static UnpackIO io;
  static LzDecoder decoder(&io);
  static uint8_t sink[1 << 18];
  int64_t limit = (data[0] | data[1] << 8) * 4;
  size_t pos = 2;
  auto next = [&]() -> uint32_t { return pos < size ? data[pos++] : 0; };

  Bits stream;
  BlockHeader(stream);
  while (pos < size) {
    uint32_t op = next();
    switch (op & 3) {
      case 0:
        stream.Put(next(), 9);
        break;
      case 1:
        stream.Put(256 + next() % 43, 9);
        stream.Put(next() << 8 | next(), 16);
        break;
      default: {
        stream.Put(257, 9);
        uint32_t flags = next();
        if ((op & 3) == 3) flags = (flags & 0x78) | 0x80 | 7;  // a program number and a 16-bit length
        stream.Put(flags, 8);
        uint32_t length = (flags & 7) + 1;
        if (length == 7) {
          uint32_t extra = next();
          stream.Put(extra, 8);
          length = extra + 7;
        } else if (length == 8) {
          length = next() << 8 | next();
          if (length > 600) length = length % 600;
          stream.Put(length, 16);
        }
        for (uint32_t i = 0; i < length; i++) stream.Put(next(), 8);
        break;
      }
    }
  }
  stream.Put(256, 9);
  stream.Put(0, 2);
  std::vector<uint8_t>& packed = stream.Bytes();

  for (int round = 0; round < 2; round++) {
    bool solid = round == 1;
    io.SetMemoryInput(packed.data(), packed.size());
    io.SetMemoryOutput(sink, sizeof(sink));
    decoder.DecodeEntry(29, solid, limit);
    if (io.UnpackedWritten() > static_cast<uint64_t>(limit)) abort();
  }
  return 0;
}
