// The encoder's view of the data: the last 4 MB that matches may reach back
// into, followed by input that is not parsed yet.
//
// Bytes live in one flat buffer so that match comparisons never wrap. When the
// buffer is full, the history that is out of reach is dropped by moving the
// rest to the front. Match finders keep absolute positions (buffer index plus
// base()), which stay valid across such moves; only when they approach the
// 32-bit limit are all of them lowered at once (Rebase), which happens once
// every two gigabytes or so. Absolute position 0 is never used, so that 0 can
// mean "no position" in the finders' tables.
#pragma once

#include <stddef.h>
#include <stdint.h>


#include "pack/zeroed_table.h"
#include "unpack/lz_format.h"

class LzWindow {
 public:
  // Unparsed input the buffer holds beyond the history, unless given.
  static constexpr size_t CHUNK = 2 << 20;
  // Readable zero bytes after the data, for word-sized loads near its end.
  static constexpr size_t PADDING = 64;

  explicit LzWindow(size_t chunk = CHUNK);

  uint8_t* Bytes() { return buffer_.Data(); }
  const uint8_t* Bytes() const { return buffer_.Data(); }
  size_t End() const { return end_; }            // buffer index after the last byte
  uint32_t Base() const { return base_; }        // absolute position of index 0
  uint32_t HistoryStart() const { return historyStart_; }  // absolute; nothing before it is valid
  // The lowest absolute position a match at `pos` may reach back to.
  uint32_t LowestReach(uint32_t pos) const {
    uint32_t reach = pos > lz::MAX_DISTANCE ? pos - lz::MAX_DISTANCE : 1;
    return reach > historyStart_ ? reach : historyStart_;
  }

  // Forgets all data: a new, independent stream, which then fills the
  // buffer exactly as it would in a new window (the same parse steps, so the
  // same bytes, whatever was packed before).
  void StartHistory();

  // Appends up to n bytes and returns how many were taken. Keeps the full
  // window of history before index `keepFrom` (the first position not yet
  // parsed); when nothing can be dropped, returns 0 and the caller must parse.
  size_t Append(const uint8_t* data, size_t n, size_t* keepFrom);

  // True when absolute positions should be lowered; then call Rebase and pass
  // its result to every table that holds positions.
  bool NeedsRebase() const { return base_ > REBASE_LIMIT; }
  uint32_t Rebase();

 private:
  static constexpr uint32_t REBASE_LIMIT = 0xC0000000u;

  ZeroedTable<uint8_t> buffer_;
  size_t end_ = 0;
  size_t used_ = 0;  // buffer bytes ever written since the last StartHistory
  uint32_t base_ = 1;
  uint32_t historyStart_ = 1;
};
