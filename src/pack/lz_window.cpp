#include "pack/lz_window.h"

#include <string.h>

LzWindow::LzWindow(size_t chunk) { buffer_.Assign(lz::WINDOW_SIZE + chunk + PADDING); }

size_t LzWindow::Append(const uint8_t* data, size_t n, size_t* keepFrom) {
  size_t capacity = buffer_.Size() - PADDING;
  if (end_ == capacity) {
    // Drop what lies beyond the reach of the first unparsed position, in
    // whole chunks so that moves stay rare.
    size_t drop = *keepFrom > lz::WINDOW_SIZE ? *keepFrom - lz::WINDOW_SIZE : 0;
    drop &= ~static_cast<size_t>(0xFFFF);
    if (drop == 0) return 0;
    memmove(buffer_.Data(), buffer_.Data() + drop, end_ - drop);
    end_ -= drop;
    *keepFrom -= drop;
    base_ += static_cast<uint32_t>(drop);
  }
  size_t take = capacity - end_;
  if (take > n) take = n;
  memcpy(buffer_.Data() + end_, data, take);
  end_ += take;
  if (used_ < end_) used_ = end_;
  return take;
}

void LzWindow::StartHistory() {
  // Positions keep rising, so that what the finders hold from before lies
  // below the new history start. The old bytes are cleared because loads
  // may reach a little past the end, as in a new window.
  base_ += static_cast<uint32_t>(end_);
  historyStart_ = base_;
  memset(buffer_.Data(), 0, used_);
  end_ = 0;
  used_ = 0;
}

uint32_t LzWindow::Rebase() {
  // Lower everything by a multiple of the window so that positions within
  // reach stay above 0 and the finders' cyclic indexes (position modulo the
  // window size) are unchanged.
  uint32_t delta = (base_ - 1) & ~lz::WINDOW_MASK;
  base_ -= delta;
  historyStart_ = historyStart_ > delta ? historyStart_ - delta : 1;
  return delta;
}
