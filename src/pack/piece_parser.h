// Parses one piece of an LZ stream into tokens, on its own.
//
// The packer cuts a stream into pieces whose places do not depend on the
// number of threads, so that pieces can be parsed side by side and still give
// the same archive. Each piece is parsed as if by a new encoder whose window
// was filled with the stream's bytes before the piece (its history), up to a
// level's priming reach: matches reach back into that history, and the repeat
// state starts empty. The tokens stay valid for the decoder's real state: a
// repeat or last-match token only ever names a distance that this piece's own
// matches put there, and such entries sit in the same places of the decoder's
// state whatever it held before the piece.
//
// A piece's data arrives in segments; each is parsed to its very end before
// the next is appended (no match crosses a segment end), which is where
// filter definitions and entry ends go.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "pack/lazy_parser.h"
#include "pack/lz_token.h"
#include "pack/lz_window.h"
#include "pack/optimal_parser.h"

class PieceParser {
 public:
  // Data of one piece of this level; every piece but the last of a history
  // has this size. The strong levels take larger pieces, since part of
  // their priming costs as much as parsing (see Start).
  static size_t PieceSize(int level);

  // Levels outside 1..5 are clamped.
  explicit PieceParser(int level);
  PieceParser(const PieceParser&) = delete;
  PieceParser& operator=(const PieceParser&) = delete;

  // Starts a piece after `size` bytes of history (the stream's bytes before
  // it, a window's worth where there are as many).
  void Start(const uint8_t* history, size_t size);
  // Appends the next segment of the piece and parses all of it.
  void Parse(const uint8_t* data, size_t size, std::vector<LzToken>* tokens);

 private:
  bool optimal_;
  LzWindow window_;  // the history and one piece
  LazyParser lazy_;
  OptimalParser optimalParser_;
  LzState state_;
};
