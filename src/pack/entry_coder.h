// What the filter stage and the archive builder drive: a compressor that
// codes the entries of one stream, LZ blocks or PPM blocks.
//
// Use, per entry: StartEntry(solid), Write(...) any number of times with
// EmitFilterDefinition(...) between them where a filtered block starts, then
// FinishEntry(). Every packed byte of the entry has gone to the sink when
// FinishEntry returns.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <functional>

class EntryCoder {
 public:
  using Sink = std::function<void(const uint8_t* data, size_t size)>;

  virtual ~EntryCoder() = default;

  void SetSink(Sink sink) { sink_ = std::move(sink); }
  // A non-solid entry starts from a clean state, as the decoder does; a
  // solid one continues the previous entry's.
  virtual void StartEntry(bool solid) = 0;
  virtual void Write(const uint8_t* data, size_t size) = 0;
  // Places a filter definition (flag byte, body length, body, as the decoder
  // reads it) at the current input position: everything written before it
  // is decoded before it. A block start coded in it counts from there.
  virtual void EmitFilterDefinition(const uint8_t* bytes, size_t size) = 0;
  // Codes the rest of the entry, ends it and delivers the last bytes.
  virtual void FinishEntry() = 0;
  // Whether the filters for pictures help this coder, asked after
  // StartEntry. They predict each byte from its neighbours and leave the
  // differences, which LZ codes better; PPM predicts better from the
  // neighbours themselves.
  virtual bool WantsPictureFilters() const { return true; }

 protected:
  Sink sink_;
};
