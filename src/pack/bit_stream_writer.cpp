/*
 * Packs bit fields most significant bit first through an accumulator, moving each whole byte into
 * a byte vector that may be larger than used_, the count of bytes written. Bytes and TakeBytes
 * drain first, and leftover bits shorter than a byte wait until AlignToByte pads them with zeros.
 */
#include "pack/bit_stream_writer.h"

// The first growth gives at least 8192 bytes, and later ones double.
void BitStreamWriter::Grow() { bytes_.resize(bytes_.size() < 4096 ? 8192 : 2 * bytes_.size()); }

void BitStreamWriter::MakeRoom(size_t bytes) {
  // Up to four bytes of the accumulator may go out beyond the fields' own.
  size_t room = used_ + bytes + 4;
  if (room > bytes_.size()) bytes_.resize(room > 2 * bytes_.size() ? room : 2 * bytes_.size());
}

void BitStreamWriter::Drain() {
  while (pending_ >= 8) {
    pending_ -= 8;
    if (used_ == bytes_.size()) Grow();
    // The byte sent is the 8 bits just above the pending ones, so older bits leave first.
    bytes_[used_++] = static_cast<uint8_t>(accumulator_ >> pending_);
  }
}

void BitStreamWriter::AlignToByte() {
  WriteBits(0, (8 - (pending_ & 7)) & 7);
  Drain();
}

const std::vector<uint8_t>& BitStreamWriter::Bytes() {
  Drain();
  bytes_.resize(used_);
  return bytes_;
}

void BitStreamWriter::TakeBytes(std::vector<uint8_t>* out) {
  Drain();
  out->insert(out->end(), bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(used_));
  used_ = 0;
}

void BitStreamWriter::Clear() {
  used_ = 0;
  accumulator_ = 0;
  pending_ = 0;
}
