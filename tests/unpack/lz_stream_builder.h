// Test-only tools for assembling LZ streams by hand: a most-significant-bit-
// first bit writer, canonical prefix codes from code lengths, and block
// headers. They encode; what a stream decodes to is worked out in each test.
#pragma once

#include <stdint.h>

#include <vector>

class BitWriter {
 public:
  void Put(uint32_t value, int count) {
    for (int i = count - 1; i >= 0; i--) {
      if (bitCount % 8 == 0) bytes.push_back(0);
      if ((value >> i) & 1) bytes.back() |= static_cast<uint8_t>(0x80 >> (bitCount % 8));
      bitCount++;
    }
  }
  void AlignToByte() {
    while (bitCount % 8 != 0) Put(0, 1);
  }
  std::vector<uint8_t> bytes;
  int bitCount = 0;
};

// Canonical code: shorter codes first, within one length by symbol value.
struct PrefixCode {
  std::vector<uint8_t> lengths;
  std::vector<uint32_t> codes;

  explicit PrefixCode(std::vector<uint8_t> symbolLengths = {}) : lengths(symbolLengths) {
    codes.assign(lengths.size(), 0);
    uint32_t code = 0;
    for (int length = 1; length <= 15; length++) {
      for (size_t s = 0; s < lengths.size(); s++)
        if (lengths[s] == length) codes[s] = code++;
      code <<= 1;
    }
  }
  void Put(BitWriter& out, int symbol) const { out.Put(codes[symbol], lengths[symbol]); }
};

// The four alphabets of an LZ block, with the layout of the 404 code lengths.
struct LzCodes {
  PrefixCode main, dist, lowDist, repLen;

  // Every symbol of an alphabet gets one length: main 9 bits (code = symbol),
  // distance slots 6, low distances 5, repeat lengths 5.
  static LzCodes Flat() { return FromLengths(std::vector<uint8_t>(299, 9), std::vector<uint8_t>(60, 6),
                                             std::vector<uint8_t>(17, 5), std::vector<uint8_t>(28, 5)); }
  static LzCodes FromLengths(std::vector<uint8_t> mainLengths, std::vector<uint8_t> distLengths,
                             std::vector<uint8_t> lowLengths, std::vector<uint8_t> repLengths) {
    LzCodes c;
    c.main = PrefixCode(mainLengths);
    c.dist = PrefixCode(distLengths);
    c.lowDist = PrefixCode(lowLengths);
    c.repLen = PrefixCode(repLengths);
    return c;
  }
  std::vector<uint8_t> AllLengths() const {
    std::vector<uint8_t> all;
    for (const PrefixCode* code : {&main, &dist, &lowDist, &repLen})
      all.insert(all.end(), code->lengths.begin(), code->lengths.end());
    return all;
  }
};

// A block header whose code-length code gives all 20 symbols 5 bits (so the
// code of symbol c is c itself), then each of the 404 lengths as the plain
// symbol (length - previous) & 15. Starts at the next byte boundary.
inline void PutHeader(BitWriter& out, const LzCodes& codes, bool keepPrevious = false,
                      const std::vector<uint8_t>& previous = std::vector<uint8_t>(404, 0)) {
  out.AlignToByte();
  out.Put(0, 1);  // LZ block
  out.Put(keepPrevious ? 1 : 0, 1);
  for (int i = 0; i < 20; i++) out.Put(5, 4);
  std::vector<uint8_t> all = codes.AllLengths();
  for (size_t i = 0; i < all.size(); i++) {
    uint8_t base = keepPrevious ? previous[i] : 0;
    out.Put((all[i] - base) & 15, 5);
  }
}
