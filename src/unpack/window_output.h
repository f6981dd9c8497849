// The decoded bytes on their way out: the LZ decoder's circular window as the
// filter stage reads it, and the entry's output behind it. The filter stage
// sees the decoder only through this, and the decoder keeps its positions to
// itself: the write-out is given them and answers how far it got.
#pragma once

#include "support/types.h"

class UnpackIO;

class WindowOutput {
 public:
  WindowOutput(const uint8_t* window, UnpackIO* pipe) : window_(window), pipe_(pipe) {}
  WindowOutput(const WindowOutput&) = delete;
  WindowOutput& operator=(const WindowOutput&) = delete;

  // Starts an entry of `size` unpacked bytes.
  void StartEntry(int64_t size) {
    limit_ = size;
    done_ = 0;
  }
  const uint8_t* Window() const { return window_; }
  // Writes the window bytes from `start` up to `end`, across the window's end
  // when end < start. Once the entry's size is reached, nothing more is
  // written or counted.
  void WriteArea(uint32_t start, uint32_t end);
  // Writes the output of a filter block: it counts whole, but like all output
  // it is cut at the entry's size, so that a damaged stream gives the file no
  // more bytes than its header declares.
  void WriteFiltered(const uint8_t* bytes, uint32_t count);
  // Bytes of this entry counted as written.
  int64_t Done() const { return done_; }
  // More output than the entry's size: the stream is damaged.
  bool Overrun() const { return done_ > limit_; }

 private:
  void WriteWindowBytes(const uint8_t* bytes, uint32_t count);

  const uint8_t* const window_;
  UnpackIO* const pipe_;
  int64_t limit_ = 0;
  int64_t done_ = 0;
};
