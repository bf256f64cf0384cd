/*
 * Has convert and img2pdf make a photo PDF in the scratch folder, then pushes everything behind
 * its header line back until the first JPEG starts on a 512-byte boundary. The push is a comment
 * line, which a PDF reader skips. Because all objects move by the same number of bytes,
 * MoveTableOffsets can mend the cross-reference data with one addition per number.
 */
#include "helpers/image_pdf.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace quenrift {
namespace {

constexpr size_t kSector = 512;

// Adds shift to every offset of the document's last cross-reference table and
// to its "startxref".
std::string MoveTableOffsets(std::string pdf, size_t shift) {
  const size_t table = pdf.rfind("\nxref\n");
  if (table == std::string::npos) return {};
  // In-use entries end in "n"; free ones end in "f" and keep their number. The ten digits before
  // the match are replaced by ten digits, so the table keeps its length.
  for (size_t at = pdf.find(" 00000 n", table); at != std::string::npos; at = pdf.find(" 00000 n", at + 1)) {
    char moved[16];
    std::snprintf(moved, sizeof moved, "%010llu", std::strtoull(pdf.substr(at - 10, 10).c_str(), nullptr, 10) + shift);
    pdf.replace(at - 10, 10, moved);
  }
  const size_t keyword = pdf.rfind("startxref\n");
  if (keyword == std::string::npos) return {};
  const size_t number = keyword + 10;
  const size_t end = pdf.find('\n', number);
  pdf.replace(number, end - number, std::to_string(std::stoull(pdf.substr(number, end - number)) + shift));
  return pdf;
}

}  // namespace

std::vector<uint8_t> MakePhotoPdfWithSectorAlignedImage(const ScratchDir& dir, uint32_t seed, int photos) {
  std::string names;
  for (int i = 0; i < photos; ++i) {
    const std::string name = "photo" + std::to_string(seed) + "_" + std::to_string(i) + ".jpg";
    dir.RunOrFail("convert -size 320x240 -seed " + std::to_string(seed * 100 + i) + " plasma:fractal -quality 85 " +
                  name);
    names += " " + name;
  }
  const std::string pdfName = "photos" + std::to_string(seed) + ".pdf";
  dir.RunOrFail("img2pdf --engine internal" + names + " -o " + pdfName);
  const std::vector<uint8_t> made = dir.ReadFile(pdfName);
  const std::string pdf(made.begin(), made.end());
  const size_t image = pdf.find("stream\n\xFF\xD8\xFF");
  const size_t headerLine = pdf.find('\n');
  EXPECT_NE(image, std::string::npos);
  EXPECT_NE(headerLine, std::string::npos);
  if (image == std::string::npos || headerLine == std::string::npos) return {};
  // The data begins 7 bytes after the match, behind "stream" and its line end. With image at 600,
  // 607 % 512 is 95, so pad is 417 and the data lands at 1024.
  size_t pad = (kSector - (image + 7) % kSector) % kSector;
  if (pad < 2) pad += kSector;  // a comment line takes "%" and its line end
  const std::string comment = "%" + std::string(pad - 2, ' ') + "\n";
  const std::string aligned = MoveTableOffsets(pdf.substr(0, headerLine + 1) + comment + pdf.substr(headerLine + 1), pad);
  EXPECT_FALSE(aligned.empty());
  return {aligned.begin(), aligned.end()};
}

}  // namespace quenrift
