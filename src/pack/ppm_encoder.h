// PPM compression for the packer: the decoder's model (unpack/ppm_model.h)
// driven by the exact inverse of its carry-less range decoder.
//
// A PPM block is a header (flag byte, memory byte when the model is reset,
// new escape byte when one is given) followed by the range-coded model
// symbols. In the symbols, the escape byte introduces codes for the LZ
// decoder: escape then 1 is a literal escape byte, escape then 2 ends the
// entry, escape then 0 ends the block before a new block header.
//
// Use:
//   PpmEncoder encoder(&out);
//   encoder.StartBlock(order, megabytes, escape, true);  // appends the header
//   for each byte: encoder.EncodeLiteral(byte);
//   encoder.FinishEntry();                              // escape, 2, and the coder's last bytes
// A solid entry continues with StartBlock(..., reset = false): the model
// keeps its statistics and only the coder starts again.
#pragma once

#include <stdint.h>

#include <vector>

#include "unpack/ppm_model.h"

// The encoder side of RangeDecoder: the same narrowing of low and range,
// and the bytes that the decoder's normalisation will read back.
class RangeEncoder {
 public:
  explicit RangeEncoder(std::vector<uint8_t>* sink) : out(sink) {}

  void Start() {
    low = 0;
    range = 0xFFFFFFFF;
  }
  // Codes the parts [lowCount, highCount) of a range divided into `total`.
  // A range too narrow to divide cannot be coded: failed is set, and the
  // stream is useless.
  void Encode(uint32_t lowCount, uint32_t highCount, uint32_t total) {
    range /= total;
    if (range == 0) failed = true;
    low += range * lowCount;
    range *= highCount - lowCount;
  }
  void EncodeBinary(bool hit, uint32_t bound) {
    range >>= 14;
    if (hit) {
      range *= bound;
    } else {
      low += range * bound;
      range *= (1 << 14) - bound;
    }
  }
  void Normalise() {
    for (;;) {
      if ((low ^ (low + range)) >= RANGE_TOP) {
        if (range >= RANGE_BOTTOM) return;
        range = (0 - low) & (RANGE_BOTTOM - 1);
      }
      out->push_back(static_cast<uint8_t>(low >> 24));
      range <<= 8;
      low <<= 8;
    }
  }
  // The last bytes: enough of low for the decoder to stay inside the range.
  void Flush() {
    for (int i = 0; i < 4; i++) {
      out->push_back(static_cast<uint8_t>(low >> 24));
      low <<= 8;
    }
  }

  std::vector<uint8_t>* out;
  uint32_t low = 0;
  uint32_t range = 0xFFFFFFFF;
  bool failed = false;
};

class PpmEncoder {
 public:
  static constexpr int ESCAPE_NEW_BLOCK = 0;
  static constexpr int ESCAPE_LITERAL = 1;
  static constexpr int ESCAPE_END_OF_ENTRY = 2;
  static constexpr int ESCAPE_FILTER = 3;
  static constexpr int ESCAPE_MATCH = 4;
  static constexpr int ESCAPE_RUN = 5;

  explicit PpmEncoder(std::vector<uint8_t>* out) : out_(out), coder_(out) {}
  PpmEncoder(const PpmEncoder&) = delete;
  PpmEncoder& operator=(const PpmEncoder&) = delete;

  // Whether a block header can give the model this order: 2 to 16, or 19
  // to 64 in steps of 3.
  static bool OrderCodable(int order);

  // Appends a block header and starts the coder. reset restarts the model
  // with `order` and `megabytes` (1 to 256); otherwise the model goes on
  // and both are ignored. escape replaces the escape byte when it differs
  // from the current one (which is 2 at first, as in the decoder). False,
  // with nothing written, for an order that no header can give or memory
  // that cannot be had.
  bool StartBlock(int order, int megabytes, int escape, bool reset);
  // One model symbol, as it is.
  void EncodeByte(uint8_t symbol);
  // A byte of data: the escape byte goes out as escape, 1.
  void EncodeLiteral(uint8_t b) {
    EncodeByte(b);
    if (b == escape_) EncodeByte(ESCAPE_LITERAL);
  }
  // Escape, 2, and the coder's last bytes.
  void FinishEntry() { FinishBlock(ESCAPE_END_OF_ENTRY); }
  // Escape, 0, and the coder's last bytes: a block header follows.
  void FinishBlockForNewHeader() { FinishBlock(ESCAPE_NEW_BLOCK); }
  // A non-solid entry: the decoder's escape byte is 2 again.
  void ResetEscape() { escape_ = 2; }
  // The model holds statistics to go on with.
  bool ModelStarted() const { return model_.HasContext(); }
  // A range was too narrow to code a symbol; what was written is useless.
  bool Failed() const { return coder_.failed; }
  int Escape() const { return escape_; }

 private:
  void FinishBlock(int code);

  std::vector<uint8_t>* out_;
  RangeEncoder coder_;
  PpmModel model_;
  int escape_ = 2;
};
