/*
 * The archive thread writes bytes and filter marks into the open piece, and each mark or close
 * appends a segment for the piece's parser to turn into tokens. A piece is parsed either inline,
 * with the archive thread calling Advance after each Push and Close, or by the one worker that
 * takes it from waiting_ and parses its segments until it is closed and marked finished. Take
 * hands over the front pieces' tokens in stream order and drops the finished ones. lock_ guards
 * segments, closed and waiting_, the parsed and finished atomics publish tokens, work_ wakes the
 * workers and parsed_ wakes the archive thread.
 */
#include "pack/lz_pieces.h"

#include <string.h>

namespace {

// Waits between calls of the poll function (a wait lasts a millisecond at
// most).
constexpr uint32_t POLL_EVERY = 4;

}  // namespace

// With one thread the inline parser is made at once; workers start only when the first piece
// opens.
LzPieces::LzPieces(int level, int threads)
    : level_(level), threads_(threads < 1 ? 1 : threads), pieceSize_(PieceParser::PieceSize(level)) {
  if (threads_ == 1) inline_ = std::make_unique<PieceParser>(level_);
}

LzPieces::~LzPieces() {
  stop_ = true;
  work_.Ring();
  for (auto& worker : workers_) worker->Join();
}

// Closing pushes the last segment, so Take(true) drains pieces_; those tokens are dropped.
void LzPieces::Restart() {
  if (open_ != nullptr) Close();
  // Everything was taken before a new history starts; what a caller left
  // behind belongs to the old one.
  std::vector<LzToken> rest;
  Take(true, &rest);
  history_.clear();
}

void LzPieces::Write(const uint8_t* data, size_t size) {
  while (size > 0) {
    Piece* piece = open_ != nullptr ? open_ : Open();
    // A piece holds its history plus pieceSize_: with history 100 and pieceSize_ 50 it closes when
    // size reaches 150.
    size_t room = piece->history + pieceSize_ - piece->size;
    size_t n = size < room ? size : room;
    memcpy(piece->bytes.get() + piece->size, data, n);
    piece->size += n;
    data += n;
    size -= n;
    if (n == room) Close();
  }
}

void LzPieces::Filter(uint32_t filterOffset) {
  if (open_ == nullptr) Open();
  Push(Segment{open_->size, true, filterOffset});
}

LzPieces::Piece* LzPieces::Open() {
  // If no worker starts, inline_ is set and stays the parser from then on.
  if (inline_ == nullptr && workers_.empty() && !StartWorkers()) inline_ = std::make_unique<PieceParser>(level_);
  // A piece per worker at most is parsed or waits for one: that bounds the
  // memory of the pieces.
  size_t most = inline_ != nullptr ? 1 : workers_.size();
  WaitFor([&]() {
    size_t busy = 0;
    for (const auto& piece : pieces_) busy += piece->finished.load(std::memory_order_acquire) ? 0 : 1;
    return busy < most;
  });
  auto piece = std::make_unique<Piece>();
  piece->bytes.reset(new uint8_t[history_.size() + pieceSize_]);
  if (!history_.empty()) memcpy(piece->bytes.get(), history_.data(), history_.size());
  piece->history = piece->size = piece->parsedTo = piece->pushedTo = history_.size();
  open_ = piece.get();
  pieces_.push_back(std::move(piece));
  if (inline_ != nullptr) {
    inline_->Start(open_->bytes.get(), open_->history);
  } else {
    SpinGuard guard(lock_);
    waiting_.push_back(open_);
  }
  work_.Ring();
  return open_;
}

void LzPieces::Close() {
  Piece* piece = open_;
  {
    SpinGuard guard(lock_);
    // Segment and flag change under one lock, so a parser that sees closed also has the last
    // segment.
    piece->segments.push_back(Segment{piece->size, false, 0});
    piece->closed = true;
  }
  work_.Ring();
  // history_ keeps at most lz::WINDOW_SIZE bytes ending at size, the piece's own history included.
  size_t keep = piece->size < lz::WINDOW_SIZE ? piece->size : lz::WINDOW_SIZE;
  history_.assign(piece->bytes.get() + piece->size - keep, piece->bytes.get() + piece->size);
  open_ = nullptr;
  if (inline_ != nullptr) Advance(*inline_, *piece);
}

void LzPieces::Push(const Segment& segment) {
  {
    SpinGuard guard(lock_);
    open_->segments.push_back(segment);
  }
  work_.Ring();
  open_->pushedTo = segment.end;
  if (inline_ != nullptr) Advance(*inline_, *open_);
}

bool LzPieces::Advance(PieceParser& parser, Piece& piece) {
  for (;;) {
    size_t done = piece.parsed.load(std::memory_order_relaxed);
    Segment segment;
    bool have, closed;
    {
      SpinGuard guard(lock_);
      have = done < piece.segments.size();
      if (have) segment = piece.segments[done];
      closed = piece.closed;
    }
    // finished is set only after the closing segment is parsed; parsed_ then wakes a waiting Open
    // or Take.
    if (!have) {
      if (closed) {
        piece.finished.store(true, std::memory_order_release);
        parsed_.Ring();
      }
      return closed;
    }
    parser.Parse(piece.bytes.get() + piece.parsedTo, segment.end - piece.parsedTo, &piece.tokens);
    piece.parsedTo = segment.end;
    if (segment.filter) piece.tokens.push_back(LzToken{segment.filterOffset, 0, TOKEN_FILTER, 0});
    piece.parsed.store(done + 1, std::memory_order_release);
    parsed_.Ring();
  }
}

bool LzPieces::Idle(Piece& piece) {
  size_t pushed;
  bool closed;
  {
    SpinGuard guard(lock_);
    pushed = piece.segments.size();
    closed = piece.closed;
  }
  // Once closed, the piece must also be finished, let go of by its parser, before Take may pop and
  // free it.
  if (closed) return piece.finished.load(std::memory_order_acquire);
  return piece.parsed.load(std::memory_order_acquire) == pushed;
}

void LzPieces::Take(bool all, std::vector<LzToken>* tokens) {
  // pushedTo keeps an empty segment from being pushed when nothing was written since the last one.
  if (all && open_ != nullptr && open_->size > open_->pushedTo) Push(Segment{open_->size, false, 0});
  while (!pieces_.empty()) {
    Piece& piece = *pieces_.front();
    if (all)
      WaitFor([&]() { return Idle(piece); });
    else if (!piece.finished.load(std::memory_order_acquire))
      return;
    tokens->insert(tokens->end(), piece.tokens.begin(), piece.tokens.end());
    piece.tokens.clear();
    // The open piece, parsed as far as it is written: it goes on filling.
    if (!piece.finished.load(std::memory_order_acquire)) return;
    pieces_.pop_front();
  }
}

void LzPieces::WaitFor(const std::function<bool()>& ready) {
  // The ring count is read before the check, so a ring in between ends the wait instead of being
  // missed; poll_ runs on every fourth wait (waits 3, 7, 11 and so on).
  for (uint32_t waits = 0;; waits++) {
    uint32_t seen = parsed_.Rings();
    if (ready()) return;
    if (poll_ && waits % POLL_EVERY == POLL_EVERY - 1) poll_();
    parsed_.Wait(seen);
  }
}

bool LzPieces::StartWorkers() {
  // Stops at the first failure, keeping the workers already started.
  for (int i = 0; i < threads_; i++) {
    auto worker = std::make_unique<WorkerThread>();
    if (!worker->Start(Work, this)) break;
    workers_.push_back(std::move(worker));
  }
  return !workers_.empty();
}

void LzPieces::Work(void* self) {
  LzPieces* pieces = static_cast<LzPieces*>(self);
  PieceParser parser(pieces->level_);
  while (!pieces->stop_) {
    uint32_t seen = pieces->work_.Rings();
    Piece* piece = nullptr;
    {
      SpinGuard guard(pieces->lock_);
      if (!pieces->waiting_.empty()) {
        piece = pieces->waiting_.front();
        pieces->waiting_.pop_front();
      }
    }
    if (piece == nullptr) {
      pieces->work_.Wait(seen);
      continue;
    }
    // One worker keeps a piece to its end, priming its parser once with the piece's history.
    parser.Start(piece->bytes.get(), piece->history);
    for (;;) {
      seen = pieces->work_.Rings();
      if (pieces->Advance(parser, *piece)) break;
      // A stop leaves the piece unfinished; the destructor then joins the worker.
      if (pieces->stop_) return;
      pieces->work_.Wait(seen);
    }
  }
}
