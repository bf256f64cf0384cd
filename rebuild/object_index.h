#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "rebuild/pdf_lexer.h"

namespace quenrift {

// What a scan of the medium found that belongs to PDFs: every "n g obj"
// (not preceded by a digit), every trailer ("startxref", offset, "%%EOF"),
// every classic "xref" keyword at a line start and every "%PDF-" that starts
// a sector, by medium position. It grows with the PDF data on the medium, not
// with the medium's size.
class ObjectIndex {
 public:
  struct Object {
    int64_t position = 0;
    int64_t number = 0;
    int64_t generation = 0;
  };
  struct Trailer {
    int64_t position = 0;  // of "startxref"
    int64_t offset = 0;    // its value
    int64_t end = 0;       // just after "%%EOF" and the one end of line that follows it
  };

  // Records what starts in [from, from + length) of a buffer that holds the
  // medium from bufferStart on; the buffer may reach a little before and after
  // so that records across the edges are whole. Add in ascending order.
  void Scan(ByteView buffer, int64_t bufferStart, int64_t from, int64_t length);

  // Positions of "number generation obj", ascending.
  const std::vector<int64_t>& ObjectsNamed(int64_t number, int64_t generation) const;
  // Records whose position lies in [first, last).
  std::vector<Object> ObjectsIn(int64_t first, int64_t last) const;
  std::vector<Trailer> TrailersIn(int64_t first, int64_t last) const;
  std::vector<int64_t> XrefKeywordsIn(int64_t first, int64_t last) const;
  // PDF headers, written by the carving pass or not (it writes none whose
  // end it cannot find).
  std::vector<int64_t> HeadersIn(int64_t first, int64_t last) const;
  bool HasObjectAt(int64_t position, int64_t number, int64_t generation) const;
  // True when an "n g obj" or an "xref" keyword starts at position.
  bool HasSectionStartAt(int64_t position) const;

 private:
  static uint64_t Key(int64_t number, int64_t generation) {
    return static_cast<uint64_t>(number) * 65536u + static_cast<uint64_t>(generation & 0xFFFF);
  }

  std::vector<Object> objects_;
  std::vector<Trailer> trailers_;
  std::vector<int64_t> xrefKeywords_;
  std::vector<int64_t> headers_;
  static constexpr int64_t kHeaderAlignment = 512;  // the smallest sector
  std::unordered_map<uint64_t, std::vector<int64_t>> byName_;
};

}  // namespace quenrift
