#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "rebuild/pdf_lexer.h"

namespace quenrift {

// Follows the syntax of a zlib stream (its header, block headers, Huffman
// codes, lengths and distances) without producing the output or its Adler-32.
// It fails wherever zlib would, or later never: a search uses it to turn down
// bytes that cannot continue a stream, at a fraction of inflate's cost, and
// keeps the real inflate for the final word. A Place is small and can be
// kept at every step of the search.
class DeflateSyntax {
 public:
  // The codes of one Huffman block.
  struct Codes;

  // Where decoding stands: always before a block header or a symbol, so a
  // later call can resume there with more bytes.
  struct Place {
    int64_t bit = 0;        // bits of the stream consumed, from its first byte
    int64_t produced = 0;   // bytes the stream has inflated to so far
    int64_t storedLeft = 0; // bytes left in a stored block
    bool inBlock = false;   // inside a block (Huffman, or stored when codes is empty)
    bool lastBlock = false;
    bool headerRead = false;
    std::shared_ptr<const Codes> codes;
    // The least, over the matches decoded since it was last set, of the bytes
    // produced before a match less its distance: decoding the same bytes from
    // a place with that many fewer bytes produced before it goes alike.
    int64_t slack = kNoMatch;
  };
  static constexpr int64_t kNoMatch = INT64_MAX;

  enum class Status {
    NeedsMore,  // every byte given is syntax so far
    Ended,      // the last block ended; the Adler-32 follows at endByte
    Failed,     // the bytes cannot be this stream
  };

  // Decodes stream (all of the stream's bytes from its first on) from place
  // to as far as the bytes allow, and moves place there. With a rowLength,
  // the output is rows of a PNG predictor, each led by its filter type (0 to
  // 4): a literal or stored byte that leads a row and is none fails.
  static Status Run(Place& place, ByteView stream, int64_t rowLength = 0);

  // For Ended: the stream's size, its four Adler-32 bytes included.
  static int64_t EndByte(const Place& place) { return (place.bit + 7) / 8 + 4; }
};

}  // namespace quenrift
