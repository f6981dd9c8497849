/*
 * Sends stretches of the circular window, and filter output, to the unpack pipe, writing no more
 * than the entry's size.
 */
#include "unpack/window_output.h"

#include "unpack/lz_format.h"
#include "unpack/unpack_io.h"

void WindowOutput::WriteArea(uint32_t start, uint32_t end) {
  if (start <= end) {
    WriteWindowBytes(window_ + start, end - start);
  } else {
    // The area wraps: first to the window's end, then from offset 0 up to end.
    WriteWindowBytes(window_ + start, lz::WINDOW_SIZE - start);
    WriteWindowBytes(window_, end);
  }
}

void WindowOutput::WriteWindowBytes(const uint8_t* bytes, uint32_t count) {
  if (done_ >= limit_) return;
  WriteFiltered(bytes, count);
}

void WindowOutput::WriteFiltered(const uint8_t* bytes, uint32_t count) {
  if (done_ < limit_) {
    int64_t left = limit_ - done_;
    pipe_->WriteUnpacked(bytes, count < left ? count : static_cast<size_t>(left));
  }
  // Counted whole even when cut, so Overrun can report the excess.
  done_ += count;
}
