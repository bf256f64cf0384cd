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

}  // namespace quenrift
