#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "rebuild/medium_reader.h"
#include "rebuild/pdf_lexer.h"

namespace quenrift {

// Where the run's PDFs start on the medium: those the carving pass wrote, and
// the headers the index found (some without an end the pass could find). One
// table serves every rebuild of the run, so that asking about the others
// costs a look-up, not a walk over all of them.
class PdfHeaders {
 public:
  PdfHeaders(MediumReader& reader, std::vector<int64_t> written, std::vector<int64_t> indexed);

  // True when another PDF than the one at header starts at position: one
  // written anywhere, or one indexed within [windowFirst, windowLast).
  bool IsOther(int64_t position, int64_t header, int64_t windowFirst, int64_t windowLast) const;

  // The other headers (as IsOther tells) whose first sector reads as
  // firstSector does; every other header when firstSector is shorter than a
  // sector.
  std::vector<int64_t> OthersStartingAs(ByteView firstSector, int64_t header, int64_t windowFirst,
                                        int64_t windowLast) const;

  static constexpr int64_t kKeyBytes = 512;

 private:
  static uint64_t KeyOf(ByteView firstSector);

  std::vector<int64_t> written_;
  std::vector<int64_t> indexed_;
  std::unordered_map<uint64_t, std::vector<int64_t>> byFirstSector_;
};

}  // namespace quenrift
