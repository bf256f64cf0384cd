#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "rebuild/pdf_lexer.h"

namespace quenrift {

// ASCII base-85 data as a PDF's ASCII85Decode filter holds it (ReportLab puts
// it in front of Flate in every content stream): groups of five characters
// '!' to 'u' for four bytes, 'z' for four zero bytes, white space anywhere,
// "~>" at the end. Its text gives no checksum, but any other byte is wrong.
struct Ascii85Data {
  std::vector<uint8_t> decoded;
  // The offset in the data where each group of four decoded bytes began.
  std::vector<int64_t> groupStarts;
  // The first offset that is no ASCII base-85, when there is one.
  std::optional<int64_t> firstBad;

  // Where the decoded byte at offset came from in the data.
  int64_t DataOffsetOf(int64_t offset) const;
};

Ascii85Data DecodeAscii85(ByteView data);

// The same decoding a character at a time, for text that arrives in pieces
// (the piece search places a stream's clusters one after another, and goes
// back to an earlier state when a cluster does not fit). A value, so that a
// state is kept by copying it.
class Ascii85Decoder {
 public:
  enum class Status { Reading, Ended, Bad };

  // Takes the character at offset `at` of the data; the bytes it completes go
  // to decoded, and the offset where their group began to groupStarts.
  Status Take(uint8_t c, int64_t at, std::vector<uint8_t>& decoded, std::vector<int64_t>* groupStarts = nullptr);
  Status status() const { return status_; }
  // The offset of the first character that made the data wrong; with the
  // data ending on a '~', that '~'.
  std::optional<int64_t> FirstBad() const;

 private:
  Status Fail(int64_t at);

  uint64_t value_ = 0;
  int count_ = 0;
  int64_t groupStart_ = 0;
  bool atStart_ = true;   // "<~" may open the data
  bool openMark_ = false; // its '<' was taken
  std::optional<int64_t> endMark_;  // where the '~' of "~>" lies, until its '>' is taken
  int64_t badAt_ = 0;
  Status status_ = Status::Reading;
};

}  // namespace quenrift
