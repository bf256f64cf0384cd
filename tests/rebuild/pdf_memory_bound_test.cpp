// Small hostile PDFs whose numbers promise far more than their bytes hold:
// the whole rescue, run as a user runs it, must stay within a memory bound.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "carvers/pdf.h"
#include "helpers/cli_runner.h"
#include "helpers/raw_image.h"
#include "helpers/scratch_dir.h"
#include "support/zlib_component.h"

namespace quenrift {
namespace {

// Far above what a rescue of a small image needs (some tens of MB, more under
// the sanitizers), far below what believing the hostile numbers takes.
constexpr long kPeakBoundKilobytes = 128 * 1024;

std::string Compressed(const std::string& raw) {
  TZLB zlib;
  zlib.SetCompressLevel(TCompressionLevel::clMax);
  zlib.CompressToStream(raw.data(), raw.size());
  const std::vector<uint8_t>& out = zlib.Output().Bytes();
  return {out.begin(), out.end()};
}

std::string StreamObject(int number, const std::string& dictionary, const std::string& data) {
  return std::to_string(number) + " 0 obj\n<< " + dictionary + " /Filter /FlateDecode /Length " +
         std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream\nendobj\n";
}

std::string Trailer(size_t xref) { return "startxref\n" + std::to_string(xref) + "\n%%EOF\n"; }

// A cross-reference stream of /Size 50000000 whose fifty million one-byte
// rows each name an object at offset 0.
std::string HugeSizePdf() {
  std::string pdf = "%PDF-1.5\n";
  const size_t xref = pdf.size();
  pdf += StreamObject(1, "/Type /XRef /Size 50000000 /W [0 1 0]", Compressed(std::string(50'000'000, '\0')));
  return pdf + Trailer(xref);
}

// Eight object streams, each saying /N 1000000 and inflating to that many
// member pairs, named by a cross-reference stream: every one must be read,
// and each holds far more than its bytes.
std::string HugeObjectStreamsPdf() {
  std::string pdf = "%PDF-1.5\n";
  std::vector<size_t> offsets;
  for (int container = 1; container <= 8; ++container) {
    std::string pairs;
    const std::string pair = std::to_string(container + 8) + " 0 ";
    for (int i = 0; i < 1'000'000; ++i) pairs += pair;
    offsets.push_back(pdf.size());
    pdf += StreamObject(container, "/Type /ObjStm /N 1000000 /First " + std::to_string(pairs.size()),
                        Compressed(pairs + "null"));
  }
  // Rows of /W [1 4 1]: the streams 1 to 8, objects 9 to 16 first in each of
  // them, and the cross-reference stream 17.
  std::string rows(6, '\0');
  auto row = [&](int type, size_t field2) {
    rows += static_cast<char>(type);
    for (int shift = 24; shift >= 0; shift -= 8) rows += static_cast<char>((field2 >> shift) & 0xFF);
    rows += '\0';
  };
  for (size_t offset : offsets) row(1, offset);
  for (size_t container = 1; container <= 8; ++container) row(2, container);
  const size_t xref = pdf.size();
  row(1, xref);
  pdf += StreamObject(17, "/Type /XRef /Size 18 /W [1 4 1]", Compressed(rows));
  return pdf + Trailer(xref);
}

struct Peak {
  long kilobytes = 0;
  std::string report;
};

// Rescues an image holding pdf and returns the CLI's peak resident memory.
Peak RescueMeasured(const ScratchDir& dir, const std::string& pdf) {
  RawImage image;
  image.AppendNoise(16, 7);
  const size_t header = image.Append({pdf.begin(), pdf.end()});
  dir.WriteFile("image.img", image.Finish(64));
  std::filesystem::create_directory(dir / "out");
  // The sanitizer's quarantine holds on to freed memory; that is its own, not the rescue's.
  const std::string command = "LC_ALL=C ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=16 "
                              "/usr/bin/time -f %M -o peak.txt " + std::string(QUENRIFT_CLI) +
                              " rescue image.img --out out --quiet --report report.json >cli.out 2>cli.err";
  EXPECT_EQ(dir.Run(command), 0);
  Peak peak;
  const std::vector<uint8_t> text = dir.ReadFile("peak.txt");
  peak.kilobytes = std::atol(std::string(text.begin(), text.end()).c_str());
  const std::vector<uint8_t> report = dir.ReadFile("report.json");
  peak.report.assign(report.begin(), report.end());
  EXPECT_NE(peak.report.find(PdfFileName(static_cast<int64_t>(header))), std::string::npos);
  return peak;
}

// The first names objects no file of its size can hold, and is damaged; the
// second is sound, and its object streams are read one at a time, each only
// as far as its own size allows.
TEST(PdfMemoryBound, HostileNumbersInASmallPdfStayWithinTheBound) {
  struct Case {
    const char* name;
    std::string pdf;
    const char* state;
  };
  const std::vector<Case> cases = {{"xref stream of /Size 50000000", HugeSizePdf(), "damaged"},
                                   {"object streams of /N 1000000", HugeObjectStreamsPdf(), "intact"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_LT(c.pdf.size(), 64u << 10);
    ScratchDir dir;
    const Peak peak = RescueMeasured(dir, c.pdf);
    EXPECT_GT(peak.kilobytes, 0);
    EXPECT_LT(peak.kilobytes, kPeakBoundKilobytes);
    EXPECT_NE(peak.report.find(std::string("\"state\":\"") + c.state + "\""), std::string::npos) << peak.report;
  }
}

}  // namespace
}  // namespace quenrift
