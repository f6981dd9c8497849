#include "pack/bit_stream_writer.h"

void BitStreamWriter::Drain() {
  while (pending_ >= 8) {
    pending_ -= 8;
    bytes_.push_back(static_cast<uint8_t>(accumulator_ >> pending_));
  }
}

void BitStreamWriter::AlignToByte() {
  int pad = (8 - (pending_ & 7)) & 7;
  WriteBits(0, pad);
  Drain();
}

void BitStreamWriter::TakeBytes(std::vector<uint8_t>* out) {
  Drain();
  out->insert(out->end(), bytes_.begin(), bytes_.end());
  bytes_.clear();
}

void BitStreamWriter::Clear() {
  bytes_.clear();
  accumulator_ = 0;
  pending_ = 0;
}
