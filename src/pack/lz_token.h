// What the parsers hand to the block writer: one literal, one match or one
// filter definition each, with the coding of the match already chosen. The
// choice depends on the repeat state, which the parser tracks in LzState so
// that the writer only has to follow it.
#pragma once

#include <stdint.h>

#include "unpack/lz_format.h"

enum LzTokenKind : uint8_t {
  TOKEN_LITERAL,     // value = the byte
  TOKEN_LAST_MATCH,  // symbol 258: the last match again, same length and distance
  TOKEN_REP0,        // symbols 259..262: repeat distance 0..3 with a new length
  TOKEN_REP1,
  TOKEN_REP2,
  TOKEN_REP3,
  TOKEN_SHORT,   // symbols 263..270: length 2, distance 1..256
  TOKEN_MATCH,   // symbols 271..298 and a distance
  TOKEN_FILTER,  // symbol 257; value = offset of the definition in the filter bytes, where
                 // its size (32 bits, little-endian) precedes it
};

struct LzToken {
  uint32_t value;   // literal byte, match distance, or filter offset
  uint16_t length;  // match length, or filter byte count
  uint8_t kind;
  uint8_t unused;

  static LzToken Literal(uint8_t byte) { return LzToken{byte, 0, TOKEN_LITERAL, 0}; }
  static LzToken Match(uint8_t kind, uint32_t length, uint32_t distance) {
    return LzToken{distance, static_cast<uint16_t>(length), kind, 0};
  }
};

// The decoder's repeat state: the four last distances (0 newest) and the last
// match, which symbol 258 repeats.
struct LzState {
  uint32_t rep[4];
  uint32_t lastDistance;
  uint32_t lastLength;

  void Reset() {
    rep[0] = rep[1] = rep[2] = rep[3] = 0;
    lastDistance = lastLength = 0;
  }

  // The cheapest-looking legal coding of a match: the last match again, a
  // repeat distance, a short match or a normal one. Returns TOKEN_LITERAL when
  // the match cannot be coded at all (length 2 beyond the short distances).
  uint8_t KindFor(uint32_t length, uint32_t distance) const {
    if (length == lastLength && distance == lastDistance && lastLength != 0)
      return TOKEN_LAST_MATCH;
    if (length <= static_cast<uint32_t>(lz::MAX_REP_LENGTH))
      for (int i = 0; i < 4; i++)
        if (rep[i] == distance) return static_cast<uint8_t>(TOKEN_REP0 + i);
    if (length == 2) return distance <= lz::MAX_SHORT_DIST ? TOKEN_SHORT : TOKEN_LITERAL;
    if (static_cast<int>(length) < lz::MinMatchLength(distance)) return TOKEN_LITERAL;
    return TOKEN_MATCH;
  }

  // Follows the decoder for a match token.
  void Apply(uint8_t kind, uint32_t length, uint32_t distance) {
    switch (kind) {
      case TOKEN_LAST_MATCH:
        return;
      case TOKEN_REP0:
      case TOKEN_REP1:
      case TOKEN_REP2:
      case TOKEN_REP3: {
        int n = kind - TOKEN_REP0;
        distance = rep[n];
        for (int i = n; i > 0; i--) rep[i] = rep[i - 1];
        rep[0] = distance;
        break;
      }
      case TOKEN_SHORT:
      case TOKEN_MATCH:
        rep[3] = rep[2];
        rep[2] = rep[1];
        rep[1] = rep[0];
        rep[0] = distance;
        break;
      default:
        return;
    }
    lastDistance = distance;
    lastLength = length;
  }
};
