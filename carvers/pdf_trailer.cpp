#include "carvers/pdf_trailer.h"

#include <algorithm>
#include <cstring>

#include "carvers/pdf_revision.h"
#include "support/line_end.h"

namespace quenrift {
namespace {

enum State { kInLine, kLineStart, kAfterStartxref, kBeforeOffset, kInOffset, kAfterOffset, kAfterEof };

bool IsLineEnd(uint8_t c) { return c == '\r' || c == '\n'; }

// Finds the next CR or LF of a document whose bytes only ever grow at the
// end. Each of the two bytes is searched for with memchr and its next place
// remembered, so long stretches without line ends (inside streams) cost a
// vectorised scan and nothing per byte.
class LineEndFinder {
 public:
  // The first CR or LF in [pos, end), or end.
  int64_t Next(const uint8_t* data, int64_t pos, int64_t end) {
    return std::min(cr_.Next(data, pos, end, '\r'), lf_.Next(data, pos, end, '\n'));
  }

 private:
  struct Search {
    int64_t found = -1;     // where the byte was last found
    int64_t searchedTo = 0;  // bytes before this hold no byte after `found`

    int64_t Next(const uint8_t* data, int64_t pos, int64_t end, uint8_t byte) {
      if (found >= pos) return found;
      const int64_t from = std::max(pos, searchedTo);
      if (from >= end) return end;
      const void* hit = std::memchr(data + from, byte, static_cast<size_t>(end - from));
      if (hit == nullptr) {
        searchedTo = end;
        return end;
      }
      found = static_cast<const uint8_t*>(hit) - data;
      searchedTo = found + 1;
      return found;
    }
  };
  Search cr_;
  Search lf_;
};
bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// A "startxref" value no document reaches; larger values stay at it.
constexpr int64_t kLargestOffset = int64_t{1} << 50;

// A revision the document may end with.
struct Revision {
  int64_t length = 0;     // the document up to the trailer that ends it
  int64_t startxref = 0;  // that trailer's value, which the next revision names as /Prev
};

// Whether the k bytes at pos spell word, loading them first. Sets failed when
// they could not be loaded.
bool WordAt(LoadingBytes& bytes, int64_t pos, const char* word, int64_t k, bool& failed) {
  if (!bytes.EnsureLoaded(pos + k)) {
    failed = true;
    return false;
  }
  return std::memcmp(bytes.Data() + pos, word, static_cast<size_t>(k)) == 0;
}

// The recogniser's state as far as what follows depends on it: whether the
// offset is the single digit 0 matters only while the offset is read.
uint8_t StateToken(State state, bool offsetIsSingleZero) {
  const bool zeroMatters = state == kInOffset || state == kAfterOffset;
  return static_cast<uint8_t>(state | (zeroMatters && offsetIsSingleZero ? 0x10 : 0));
}

}  // namespace

std::optional<PdfEnd> FindPdfEnd(LoadingBytes& bytes) {
  int64_t pos = 20;  // the header is not examined
  State state = kInLine;
  bool offsetIsSingleZero = false;
  bool failed = false;
  int64_t keywordAt = 0;  // where the trailer being read says "startxref"
  int64_t offset = 0;     // its value, while it has no more digits than an offset can
  int64_t afterEof = 0;   // just after the last "%%EOF" seen
  // The last revision that ended at a trailer while an update after it is
  // read: the document falls back to it when the update is not whole.
  std::optional<Revision> accepted;
  const auto fallBack = [&]() -> std::optional<PdfEnd> {
    if (!accepted) return std::nullopt;
    return PdfEnd{accepted->length, true};
  };
  LineEndFinder lineEnds;
  int64_t checkpoint = bytes.NextCheckpoint(pos);
  while (true) {
    if (!bytes.EnsureLoaded(pos + 1)) return fallBack();
    if (pos >= checkpoint) {
      // A keyword can carry the search over a checkpoint; its state there is
      // then no state of the recogniser, and that checkpoint is let go.
      if (pos == checkpoint && bytes.KnownToFail(pos, StateToken(state, offsetIsSingleZero))) return fallBack();
      checkpoint = bytes.NextCheckpoint(pos + 1);
    }
    const uint8_t c = bytes.Data()[pos];
    const bool lineEnd = IsLineEnd(c);
    switch (state) {
      case kInLine:
        if (lineEnd) {
          ++pos;
          state = kLineStart;
        } else {
          // Only a line end changes the state, so the rest of the line that is
          // already loaded is skipped in one go.
          pos = lineEnds.Next(bytes.Data(), pos + 1, bytes.Loaded());
        }
        break;
      case kLineStart:
        if (lineEnd) {
          ++pos;
        } else if (WordAt(bytes, pos, "startxref", 9, failed)) {
          keywordAt = pos;
          pos += 9;
          state = kAfterStartxref;
        } else {
          if (failed) return fallBack();
          ++pos;
          state = kInLine;
        }
        break;
      case kAfterStartxref:
        if (lineEnd) {
          ++pos;
          state = kBeforeOffset;
        } else {
          state = kInLine;
        }
        break;
      case kBeforeOffset:
        ++pos;
        if (IsDigit(c)) {
          offsetIsSingleZero = c == '0';
          offset = c - '0';
          state = kInOffset;
        } else if (!lineEnd) {
          state = kInLine;
        }
        break;
      case kInOffset:
        ++pos;
        if (lineEnd) {
          state = kAfterOffset;
        } else if (IsDigit(c)) {
          offsetIsSingleZero = false;
          offset = offset < kLargestOffset ? offset * 10 + (c - '0') : kLargestOffset;
        } else {
          state = kInLine;
        }
        break;
      case kAfterOffset:
        if (lineEnd) {
          ++pos;
        } else if (!offsetIsSingleZero && WordAt(bytes, pos, "%%EOF", 5, failed)) {
          pos += 5;
          afterEof = pos;
          state = kAfterEof;
          // Inside an update, a trailer ends a revision only when its section
          // names the revision before as its /Prev.
          if (accepted && !(offset >= accepted->length &&
                            SectionNamesPrev(bytes.Data(), offset, keywordAt, accepted->startxref))) {
            return fallBack();
          }
          accepted.reset();
        } else {
          if (failed) return fallBack();
          ++pos;
          state = kInLine;
        }
        break;
      case kAfterEof:
        if (lineEnd) {
          ++pos;
        } else if (WordAt(bytes, pos, "xref", 4, failed)) {
          pos += 4;
          state = kInLine;
        } else {
          if (failed) return fallBack();
          // Every byte from afterEof to pos is a line end, and loaded.
          const int64_t length = afterEof + OneLineEndLength(bytes.Data() + afterEof, pos - afterEof);
          bytes.EnsureLoaded(pos + kObjectHeaderLookahead);  // what the source holds of it is enough
          if (!ObjectBeginsAt(bytes.Data() + pos, bytes.Loaded() - pos)) return PdfEnd{length};
          // An update begins with an object: the document goes on to the
          // trailer that ends it, if that trailer is the next revision's.
          accepted = Revision{length, offset};
          state = kInLine;
        }
        break;
    }
    if (bytes.Loaded() > kPdfLoadLimit) return fallBack();
  }
}

}  // namespace quenrift
