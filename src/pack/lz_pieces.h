// The parsing of an LZ stream, piece by piece, on one thread or several.
//
// The stream's bytes are cut into pieces of PieceParser::PieceSize, counted
// from the start of its history (a non-solid entry, or LZ after PPM blocks),
// and each piece is parsed by a PieceParser primed with the bytes before it.
// Where the pieces lie and how each is parsed depends only on the data, the
// filter definitions and the entry ends, never on the threads: with one
// thread the pieces are parsed here as they fill, with more each worker
// takes the next piece and parses its segments as they come, and the tokens
// are handed on in stream order either way. So the stream is the same bytes
// whatever the number of threads.
//
// A piece stays open across an entry end: Take(true) waits only until what
// was written so far is parsed, so that a solid group of small entries does
// not start a primed piece per entry.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "pack/lz_token.h"
#include "pack/piece_parser.h"
#include "pack/worker_thread.h"

class LzPieces {
 public:
  // One thread parses inline; more start that many workers when the first
  // piece opens (inline again when none can be started).
  LzPieces(int level, int threads);
  // Stops the workers and waits for them.
  ~LzPieces();
  LzPieces(const LzPieces&) = delete;
  LzPieces& operator=(const LzPieces&) = delete;

  // Called every few milliseconds while waiting for the workers (progress,
  // the cancel check).
  void SetPoll(std::function<void()> poll) { poll_ = std::move(poll); }

  // A new history: nothing written so far may be matched.
  void Restart();
  void Write(const uint8_t* data, size_t size);
  // A filter definition at the current position: a TOKEN_FILTER whose value
  // is `filterOffset`, after the tokens of everything written before.
  void Filter(uint32_t filterOffset);
  // Appends the tokens ready in stream order: those of finished pieces, or
  // with `all` the tokens of everything written so far (waiting for them).
  void Take(bool all, std::vector<LzToken>* tokens);

 private:
  struct Segment {
    size_t end;  // index in the piece's bytes up to which it is parsed
    bool filter;
    uint32_t filterOffset;
  };
  struct Piece {
    std::unique_ptr<uint8_t[]> bytes;  // history, then data; never moves while in use
    size_t history = 0;
    size_t size = 0;  // bytes filled (written by the archive thread only)
    // Guarded by lock_.
    std::vector<Segment> segments;
    bool closed = false;
    // The parsing side appends tokens and then raises `parsed`; the taking
    // side reads them only once `parsed` has caught up with the segments.
    std::vector<LzToken> tokens;
    size_t parsedTo = 0;  // bytes parsed (parsing side)
    size_t pushedTo = 0;  // the end of the last segment (archive thread)
    std::atomic<size_t> parsed{0};      // segments parsed
    std::atomic<bool> finished{false};  // closed and let go of by its parser
  };

  Piece* Open();
  void Close();
  void Push(const Segment& segment);
  // Parses the segments of the piece that are there; true when it is
  // finished.
  bool Advance(PieceParser& parser, Piece& piece);
  // Parsed as far as it is written, and let go of when closed.
  bool Idle(Piece& piece);
  void WaitFor(const std::function<bool()>& ready);
  bool StartWorkers();
  static void Work(void* self);

  int level_;
  int threads_;
  size_t pieceSize_;
  std::function<void()> poll_;
  std::unique_ptr<PieceParser> inline_;  // with one thread
  std::vector<std::unique_ptr<WorkerThread>> workers_;
  std::deque<std::unique_ptr<Piece>> pieces_;  // not yet taken in full, in stream order
  Piece* open_ = nullptr;                       // the last of them while it fills
  std::vector<uint8_t> history_;                // the stream's last bytes, up to the prime size

  SpinLock lock_;               // guards the segments and closing of pieces, and waiting_
  std::deque<Piece*> waiting_;  // pieces no worker has taken yet
  std::atomic<bool> stop_{false};
  Doorbell work_;    // rung for the workers: a piece to take, a segment, a close, the stop
  Doorbell parsed_;  // rung for the archive thread: a segment parsed, a piece finished
};
