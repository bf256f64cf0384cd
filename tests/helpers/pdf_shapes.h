#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "helpers/scratch_dir.h"

namespace quenrift {

// A real PDF of one maker and shape.
struct ShapedPdf {
  std::string shape;
  std::vector<uint8_t> bytes;
};

// Ghostscript's classic cross-reference table with Flate images, and from it
// qpdf's object and cross-reference streams, linearized file, QDF file,
// %PDF-2.0 file, and a hand-appended incremental update. Made inside dir;
// seed varies the content, imageBytes the size of each page's image.
std::vector<ShapedPdf> MakeShapedPdfs(const ScratchDir& dir, uint32_t seed, int pages, int imageBytes);

// Appends an incremental update to a PDF with a classic table: a new object,
// a one-entry table whose trailer has /Prev, "startxref" and "%%EOF".
std::vector<uint8_t> AppendIncrementalUpdate(const std::vector<uint8_t>& pdf);

}  // namespace quenrift
