#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "carvers/pdf.h"
#include "helpers/kind_files.h"
#include "helpers/pdf_maker.h"
#include "helpers/scratch_dir.h"

namespace quenrift {
namespace {

constexpr size_t kSector = 512;

// Builds a raw image sector by sector: pieces are padded to whole sectors, as
// a file system would leave them.
class RawImage {
 public:
  // Appends bytes from the next sector on; returns the first sector used.
  size_t Append(const std::vector<uint8_t>& bytes) {
    const size_t first = bytes_.size() / kSector;
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    bytes_.resize((bytes_.size() + kSector - 1) / kSector * kSector, 0);
    return first;
  }
  std::vector<uint8_t> Finish(size_t trailingSectors) {
    bytes_.resize(bytes_.size() + trailingSectors * kSector, 0);
    return bytes_;
  }

 private:
  std::vector<uint8_t> bytes_;
};

std::vector<uint8_t> Slice(const std::vector<uint8_t>& bytes, size_t from, size_t to) {
  return {bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.begin() + static_cast<std::ptrdiff_t>(to)};
}

class FragmentedRescue : public ::testing::Test {
 protected:
  // Rescues image.img into out/ and returns the one PDF written, expecting it
  // at the given sector.
  std::vector<uint8_t> RescuedAt(const std::vector<uint8_t>& image, size_t pdfSector) {
    std::filesystem::remove_all(dir / "out");
    std::filesystem::create_directory(dir / "out");
    std::filesystem::remove(dir / "report.json");
    dir.WriteFile("image.img", image);
    EXPECT_EQ(dir.Run(std::string(QUENRIFT_CLI) + " rescue image.img --out out --quiet --report report.json"), 0);
    const std::string name = "out/" + PdfFileName(static_cast<int64_t>(pdfSector * kSector));
    if (!dir.Exists(name)) return {};
    return dir.ReadFile(name);
  }

  ScratchDir dir;
  ScratchDir tools;
};

// Every kind of file the carvers follow, lying whole between two pieces of a
// PDF: the PDF comes back without the file's sectors, byte for byte.
TEST_F(FragmentedRescue, PdfSplitAroundAWholeFileOfEveryKindComesBackIdentical) {
  const std::vector<uint8_t> pdf = MakeSimplePdf(21, 6000);
  for (const KindFile& kind : MakeEveryKindFile(tools)) {
    SCOPED_TRACE(kind.kind);
    RawImage image;
    image.Append(std::vector<uint8_t>(kSector * 2, 0));
    const size_t pdfSector = image.Append(Slice(pdf, 0, kSector * 3));
    image.Append(kind.bytes);
    image.Append(Slice(pdf, kSector * 3, kSector * 7));
    image.Append(Slice(pdf, kSector * 7, pdf.size()));
    EXPECT_EQ(RescuedAt(image.Finish(4), pdfSector), pdf);
  }
}

// A file of the kind that is itself split around sectors a later file owns:
// the later file is carved first, the kind's carver steps over it, and the
// PDF steps over both.
TEST_F(FragmentedRescue, PdfSplitAroundAFileThatIsItselfSplitAroundAnother) {
  const std::vector<uint8_t> pdf = MakeSimplePdf(22, 5000);
  const std::vector<uint8_t> inner = MakeKindFile(tools, "png");
  for (const KindFile& kind : MakeEveryKindFile(tools)) {
    if (kind.bytes.size() < 2 * kSector) continue;
    SCOPED_TRACE(kind.kind);
    RawImage image;
    const size_t pdfSector = image.Append(Slice(pdf, 0, kSector * 2));
    const size_t half = kind.bytes.size() / 2 / kSector * kSector;
    image.Append(Slice(kind.bytes, 0, half));
    image.Append(inner);
    image.Append(Slice(kind.bytes, half, kind.bytes.size()));
    image.Append(Slice(pdf, kSector * 2, pdf.size()));
    EXPECT_EQ(RescuedAt(image.Finish(4), pdfSector), pdf);
  }
}

// A JPEG without an APP0 or APP1 marker is left to the second walk; it still
// takes part in the run and the PDF before it is whole.
TEST_F(FragmentedRescue, JpegOfTheSecondKindIsCarvedInTheSecondWalk) {
  const std::vector<uint8_t> pdf = MakeSimplePdf(23, 3000);
  tools.RunOrFail("convert -size 100x80 xc:gray +noise Random plain.jpg && exiftool -q -all= plain.jpg");
  const std::vector<uint8_t> jpeg = tools.ReadFile("plain.jpg");
  ASSERT_EQ(jpeg[3], 0xDB) << "the stripped JPEG starts with its quantisation table";
  RawImage image;
  const size_t pdfSector = image.Append(pdf);
  image.Append(jpeg);
  EXPECT_EQ(RescuedAt(image.Finish(2), pdfSector), pdf);
  const auto report = dir.ReadFile("report.json");
  EXPECT_NE(std::string(report.begin(), report.end()).find("\"2\":1"), std::string::npos);
}

}  // namespace
}  // namespace quenrift
