#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/file_format.h"
#include "engine/type_codes.h"

namespace quenrift {

// How many bytes of a sector the classifier looks at: the directory test
// walks 16 entries of 32 bytes, every signature lies in the first 49.
inline constexpr size_t kClassifiedBytes = 512;

// The most rows a format table may have.
inline constexpr size_t kMostFileFormats = 64;

// Says which kind of file starts in a sector: the first format of the table
// whose signature test decides, else whether the sector looks like a FAT
// directory sector (kTypeFatDirectory), else kTypeNone.
class SectorClassifier {
 public:
  // Throws std::length_error for a table of more than kMostFileFormats rows.
  explicit SectorClassifier(FormatTable formats);

  // sector must hold at least kClassifiedBytes bytes. Runs on every surveyed
  // sector: no allocation.
  TypeCode Classify(const uint8_t* sector) const;

 private:
  FormatTable formats_;
  std::array<uint64_t, 256> rowsByFirstByte_{};  // bit n: row n may match
};

// A byte that may stand in a short file name: anything from the space up,
// except 0xFF and \ / : * ? " < > |.
bool IsNameChar(uint8_t byte);

}  // namespace quenrift
