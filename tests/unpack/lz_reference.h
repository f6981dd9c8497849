// Test-only: the LZ decoding algorithm written out the plain way, one bit
// field at a time with a 3-byte peek, one symbol at a time by walking the
// code limits, one byte at a time for matches, and every check on every
// step. Slow and obvious; the fast decoder must give the same bytes on every
// stream, damaged ones included. The only liberties are those the fast
// decoder takes by design: the window is flushed with 288 bytes free rather
// than 260, buffers start zeroed, and peeks outside the buffer read zeros.
//
// Filter definitions and PPM blocks are not modelled: an entry that meets
// one stops there and sets `unmodelled`, and from then on the two decoders
// may differ (also in their windows) until both are created anew.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "unpack/plain_huffman.h"

class ReferenceLz {
 public:
  static constexpr uint32_t WINDOW = 0x400000;

  // Builds the 60 distance slots from run lengths of extra-bit counts: 4 slots with 0 bits, 2 each
  // with 1 to 15 bits, 14 with 16 and 12 with 18. Each slot's base is the previous base plus 1 <<
  // its bits, so slot 5 has base 6 and 1 bit, slot 9 base 24 and 3 bits, and slot 25 base 6144 and
  // 11 bits.
  ReferenceLz() : window(WINDOW, 0), buffer(32768 + 64, 0) {
    uint32_t base = 0;
    int slot = 0;
    const int groups[19] = {4, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 14, 0, 12};
    for (int b = 0; b < 19; b++)
      for (int i = 0; i < groups[b]; i++) {
        distBase[slot] = base;
        distBits[slot] = b;
        base += 1u << b;
        slot++;
      }
    Reset(false);
  }

  // One entry from `packed`; returns the bytes that reach the output.
  std::string DecodeEntry(const std::vector<uint8_t>& packed, int64_t limit, bool solid) {
    input = packed;
    inputPos = 0;
    unmodelled = false;
    output.clear();
    outputLimit = limit;
    Reset(solid);
    if (!Refill()) return output;
    // A non-solid entry, or a solid one after an end code with bit 0x4000 set, must open with a
    // block header.
    if ((!solid || !tablesValid) && !ReadTables()) return output;
    for (;;) {
      // A literal can leave writePos at WINDOW, and this mask wraps it to 0; Copy wraps on its
      // own.
      writePos &= WINDOW - 1;
      // Refill fails once bytePos is past readLimit, so a step may still start exactly at the end
      // of the valid bytes, decoding the zeros beyond them, but not after it.
      if (bytePos > readLimit - 30 && !Refill()) break;
      // Free space is the distance from writePos forward to flushedPos; equal positions mean
      // everything is flushed. Example: flushedPos 0 and writePos 0x400000 - 100 give 100 free, so
      // this flushes. No single step writes more than 260 bytes, so writePos cannot catch up with
      // flushedPos.
      if (((flushedPos - writePos) & (WINDOW - 1)) < 288 && flushedPos != writePos) {
        Flush();
        // outputDone also counts bytes beyond the limit, so passing it ends the entry here,
        // without the final flush.
        if (outputDone > outputLimit) return output;
      }
      if (ppm) break;
      uint32_t s = DecodeSymbol(main);
      if (s < 256) {
        window[writePos++] = static_cast<uint8_t>(s);
      } else if (s == 256) {
        uint32_t f = Peek();
        // Bit 0x8000 means a new block header follows. Otherwise two bits are consumed, and bit
        // 0x4000 clear keeps the tables for the next solid entry.
        if (f & 0x8000) {
          Skip(1);
          tablesValid = false;
          if (!ReadTables()) break;
        } else {
          Skip(2);
          tablesValid = (f & 0x4000) == 0;
          break;
        }
      } else if (s == 257) {
        unmodelled = true;
        break;
      } else if (s == 258) {
        // Symbol 258 repeats the last match without touching rep, and does nothing before any
        // match.
        if (lastLength != 0) Copy(lastLength, lastDistance);
      } else if (s <= 262) {
        // The chosen repeat distance moves to the front and the ones ahead of it shift back: {5,
        // 6, 7, 8} with n = 2 becomes {7, 5, 6, 8}.
        int n = static_cast<int>(s - 259);
        uint32_t distance = rep[n];
        for (int i = n; i > 0; i--) rep[i] = rep[i - 1];
        rep[0] = distance;
        uint32_t k = DecodeSymbol(repLen);
        uint32_t length = LENGTH_BASE[k] + 2 + Bits(LENGTH_BITS[k]);
        lastDistance = distance;
        lastLength = length;
        Copy(length, distance);
      } else if (s <= 270) {
        uint32_t k = s - 263;
        // Short matches always have length 2. Example: symbol 264 gives k = 1, and extra bits 2
        // give a distance of 4 + 1 + 2 = 7.
        uint32_t distance = SHORT_BASE[k] + 1 + Bits(SHORT_BITS[k]);
        Push(distance);
        lastDistance = distance;
        lastLength = 2;
        Copy(2, distance);
      } else {
        uint32_t k = s - 271;
        uint32_t length = LENGTH_BASE[k] + 3 + Bits(LENGTH_BITS[k]);
        uint32_t d = DecodeSymbol(dist);
        uint32_t distance = distBase[d] + 1;
        int b = distBits[d];
        // Slots 0 to 9 read all their extra bits directly. Higher slots read b - 4 high bits raw,
        // shifted up by 4, and the low four bits come from the low table.
        if (d <= 9) {
          distance += Bits(b);
        } else {
          if (b > 4) {
            // The 16-bit peek shifted by 20 - b leaves its top b - 4 bits. For slot 25 (b = 11)
            // that is 7 bits: 6145 + 127 * 16 + 15 = 0x2000.
            distance += (Peek() >> (20 - b)) << 4;
            Skip(b - 4);
          }
          if (lowRepeat > 0) {
            lowRepeat--;
            distance += lowDist;
          } else {
            uint32_t v = DecodeSymbol(low);
            // Low symbol 16 reuses lowDist now and for the next 15 high-slot matches, which then
            // read no low symbol.
            if (v == 16) {
              lowRepeat = 15;
              distance += lowDist;
            } else {
              distance += v;
              lowDist = v;
            }
          }
        }
        // The longest match is 224 + 3 + 31 + 2 = 260 bytes.
        if (distance >= 0x2000) length++;
        if (distance >= 0x40000) length++;
        Push(distance);
        lastDistance = distance;
        lastLength = length;
        Copy(length, distance);
      }
    }
    Flush();
    return output;
  }

  uint32_t writePos = 0, flushedPos = 0;
  uint32_t rep[4] = {};
  uint32_t lastDistance = 0, lastLength = 0, lowDist = 0;
  int lowRepeat = 0;
  bool tablesValid = false;
  bool ppm = false;
  // These fields are public so the test can compare them with the fast decoder's probe.
  bool unmodelled = false;  // the last entry met a filter definition or a PPM block
  // Holds the lengths of the last header: 299 main, 60 distance, 17 low and 28 repeat-length
  // entries. ReadTables adds new lengths to these when bit 0x4000 is set.
  uint8_t prevLengths[404] = {};
  int64_t outputDone = 0;

 private:
  static constexpr uint32_t LENGTH_BASE[28] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  10,  12,  14,  16,  20,
                                               24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224};
  static constexpr int LENGTH_BITS[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                          2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
  static constexpr uint32_t SHORT_BASE[8] = {0, 4, 8, 16, 32, 64, 128, 192};
  static constexpr int SHORT_BITS[8] = {2, 2, 3, 4, 5, 6, 6, 6};

  // One symbol through a plain table, consuming its code.
  uint32_t DecodeSymbol(const PlainHuffman& table) {
    // The table maps the 16-bit peek to a symbol and its code length, and that many bits are
    // consumed.
    auto [symbol, bits] = table.Decode(Peek());
    Skip(bits);
    return symbol;
  }

  void Reset(bool solid) {
    bytePos = 0;
    bitPos = 0;
    readLimit = 0;
    outputDone = 0;
    // A solid entry keeps the window, positions, repeat distances, last match, previous lengths
    // and tablesValid; only the read state and outputDone start over.
    if (solid) return;
    tablesValid = false;
    for (uint32_t& r : rep) r = 0;
    lastDistance = lastLength = 0;
    for (uint8_t& l : prevLengths) l = 0;
    writePos = flushedPos = 0;
  }
  uint32_t Peek() const {
    if (bytePos < 0 || bytePos + 3 > static_cast<int>(buffer.size())) return 0;
    uint32_t v = buffer[bytePos] << 16 | buffer[bytePos + 1] << 8 | buffer[bytePos + 2];
    // Shifting the 24 bits that start at bytePos by 8 - bitPos leaves the next 16 bits, most
    // significant first.
    return (v >> (8 - bitPos)) & 0xFFFF;
  }
  void Skip(int n) {
    bytePos += (bitPos + n) >> 3;
    bitPos = (bitPos + n) & 7;
  }
  uint32_t Bits(int n) {
    if (n == 0) return 0;
    uint32_t v = Peek() >> (16 - n);
    Skip(n);
    return v;
  }
  bool Refill() {
    // keep is negative only once reading has passed the valid bytes, which ends the entry.
    int keep = readLimit - bytePos;
    if (keep < 0) return false;
    if (bytePos > 16384) {
      for (int i = 0; i < keep; i++) buffer[i] = buffer[bytePos + i];
      bytePos = 0;
      readLimit = keep;
    }
    // Reads in multiples of 16, up to a fill of 32768. Example: readLimit 20000 takes 12768 more
    // bytes; a full buffer takes none and still succeeds.
    int count = (32768 - readLimit) & ~15;
    int n = static_cast<int>(input.size() - inputPos) < count ? static_cast<int>(input.size() - inputPos) : count;
    for (int i = 0; i < n; i++) buffer[readLimit + i] = input[inputPos + i];
    inputPos += n;
    readLimit += n;
    return true;
  }
  bool ReadTables() {
    if (bytePos > readLimit - 25 && !Refill()) return false;
    // Block headers start on a byte boundary.
    Skip((8 - bitPos) & 7);
    uint32_t f = Peek();
    if (f & 0x8000) {
      ppm = true;
      unmodelled = true;
      return false;
    }
    ppm = false;
    lowDist = 0;
    lowRepeat = 0;
    if (!(f & 0x4000))
      for (uint8_t& l : prevLengths) l = 0;
    Skip(2);
    uint8_t codeLengths[20];
    for (int i = 0; i < 20;) {
      uint32_t n = Bits(4);
      if (n != 15) {
        codeLengths[i++] = static_cast<uint8_t>(n);
      } else {
        // An escape of 15: a following 0 means a real length of 15, and z > 0 means z + 2 zeros,
        // so 15 then 6 gives 8 zeros.
        uint32_t z = Bits(4);
        if (z == 0) {
          codeLengths[i++] = 15;
        } else {
          for (uint32_t j = 0; j < z + 2 && i < 20; j++) codeLengths[i++] = 0;
        }
      }
    }
    PlainHuffman lengthsTable;
    lengthsTable.Build(codeLengths, 20);
    uint8_t l[404];
    for (int i = 0; i < 404;) {
      if (bytePos > readLimit - 5 && !Refill()) return false;
      uint32_t c = DecodeSymbol(lengthsTable);
      if (c < 16) {
        // Lengths are added to the previous ones modulo 16: 9 + 15 = 24 & 15 = 8.
        l[i] = static_cast<uint8_t>((c + prevLengths[i]) & 15);
        i++;
      } else if (c == 16 || c == 17) {
        // Symbols 16 and 17 repeat the previous length 3 to 10 or 11 to 138 times, and 18 and 19
        // write zeros for the same counts. Every run stops at 404.
        uint32_t n = c == 16 ? Bits(3) + 3 : Bits(7) + 11;
        uint8_t previous = i > 0 ? l[i - 1] : 0;
        for (uint32_t j = 0; j < n && i < 404; j++) l[i++] = previous;
      } else {
        uint32_t n = c == 18 ? Bits(3) + 3 : Bits(7) + 11;
        for (uint32_t j = 0; j < n && i < 404; j++) l[i++] = 0;
      }
    }
    tablesValid = true;
    if (bytePos > readLimit) return false;
    main.Build(l, 299);
    dist.Build(l + 299, 60);
    low.Build(l + 359, 17);
    repLen.Build(l + 376, 28);
    for (int i = 0; i < 404; i++) prevLengths[i] = l[i];
    return true;
  }
  void Push(uint32_t distance) {
    rep[3] = rep[2];
    rep[2] = rep[1];
    rep[1] = rep[0];
    rep[0] = distance;
  }
  void Copy(uint32_t length, uint32_t distance) {
    // Unsigned wraparound makes a distance that reaches before position 0 read from the window's
    // end.
    uint32_t src = writePos - distance;
    for (uint32_t i = 0; i < length; i++) {
      window[writePos & (WINDOW - 1)] = window[src & (WINDOW - 1)];
      writePos = (writePos + 1) & (WINDOW - 1);
      src++;
    }
  }
  void Write(uint32_t start, uint32_t n) {
    if (outputDone >= outputLimit) return;
    int64_t take = outputLimit - outputDone < n ? outputLimit - outputDone : n;
    output.append(reinterpret_cast<const char*>(window.data() + start), static_cast<size_t>(take));
    // All n bytes are counted even when the limit cuts them, so a limit of 5 with 8 flushed gives
    // 5 output bytes and outputDone 8.
    outputDone += n;
  }
  void Flush() {
    if (flushedPos <= writePos) {
      Write(flushedPos, writePos - flushedPos);
    } else {
      Write(flushedPos, WINDOW - flushedPos);
      Write(0, writePos);
    }
    flushedPos = writePos;
  }

  std::vector<uint8_t> window;
  // The 64 bytes past the 32768 fill cap keep Peek's three-byte read inside the buffer near
  // readLimit.
  std::vector<uint8_t> buffer;
  std::vector<uint8_t> input;
  size_t inputPos = 0;
  int bytePos = 0, bitPos = 0, readLimit = 0;
  std::string output;
  int64_t outputLimit = 0;
  uint32_t distBase[60] = {};
  int distBits[60] = {};
  PlainHuffman main, dist, low, repLen;
};
