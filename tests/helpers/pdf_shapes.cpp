/*
 * Produces one document in several PDF file structures, for tests that must cope with each. The
 * Ghostscript file goes into the scratch folder, where qpdf converts it once per option set and
 * the results are read back. The incremental update is built in memory instead, from the offsets
 * and references found in the old trailer.
 */
#include "helpers/pdf_shapes.h"

#include <cstdio>
#include <stdexcept>
#include <string_view>

#include "helpers/pdf_maker.h"

namespace quenrift {
namespace {

// The offset of the last "startxref" and the /Size of the trailer before it.
int64_t LastStartXref(const std::string& text) {
  const size_t keyword = text.rfind("startxref");
  if (keyword == std::string::npos) throw std::runtime_error("no startxref");
  // Skips the keyword's 9 characters; stoll passes over the line break and reads the table offset
  // written on the next line.
  return std::stoll(text.substr(keyword + 9));
}

int64_t TrailerSize(const std::string& text) {
  const size_t size = text.rfind("/Size");
  if (size == std::string::npos) throw std::runtime_error("no /Size");
  return std::stoll(text.substr(size + 5));
}

}  // namespace

std::vector<uint8_t> AppendIncrementalUpdate(const std::vector<uint8_t>& pdf) {
  std::string text(pdf.begin(), pdf.end());
  const int64_t previous = LastStartXref(text);
  // /Size is one more than the highest object number, so it is the next free one: a /Size of 12
  // makes the new object 12 and the new /Size 13.
  const int64_t number = TrailerSize(text);
  const size_t root = text.rfind("/Root");
  // The search starts past "/Root", whose own R would otherwise end the reference.
  const std::string rootReference = text.substr(root, text.find('R', root + 5) - root + 1);
  if (text.back() != '\n') text += '\n';
  const size_t object = text.size();
  text += std::to_string(number) + " 0 obj\n<< /Producer (an incremental update) >>\nendobj\n";
  const size_t xref = text.size();
  char entry[32];
  // A table entry must be exactly 20 bytes, hence the space before the line break.
  std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", object);
  text += "xref\n" + std::to_string(number) + " 1\n" + entry + "trailer\n<< /Size " + std::to_string(number + 1) +
          " " + rootReference + " /Info " + std::to_string(number) + " 0 R /Prev " + std::to_string(previous) +
          " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return {text.begin(), text.end()};
}

std::vector<ShapedPdf> MakeShapedPdfs(const ScratchDir& dir, uint32_t seed, int pages, int imageBytes) {
  std::vector<ShapedPdf> shapes;
  const std::vector<uint8_t> classic = MakeRealPdf(dir.path(), seed, pages, imageBytes);
  shapes.push_back({"ghostscript classic table", classic});
  // With seed 7 the files are shape7.pdf and shape7_0.pdf to shape7_3.pdf, so calls with other
  // seeds can share the folder.
  const std::string base = "shape" + std::to_string(seed);
  dir.WriteFile(base + ".pdf", classic);
  const std::vector<std::pair<std::string, std::string>> conversions = {
      {"qpdf object streams", "--object-streams=generate"},
      {"qpdf linearized", "--linearize"},
      {"qpdf qdf", "--qdf --object-streams=disable"},
      {"qpdf pdf 2.0", "--force-version=2.0 --object-streams=generate"},
  };
  int index = 0;
  for (const auto& [shape, options] : conversions) {
    const std::string out = base + "_" + std::to_string(index++) + ".pdf";
    // qpdf exits 3 for warnings about input it repaired; the output is still whole.
    const int status = dir.Run("qpdf " + options + " " + base + ".pdf " + out);
    if (status != 0 && status != 3) throw std::runtime_error("qpdf failed for " + shape);
    shapes.push_back({shape, dir.ReadFile(out)});
  }
  shapes.push_back({"incremental update", AppendIncrementalUpdate(classic)});
  return shapes;
}

}  // namespace quenrift
