#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "carvers/pdf.h"
#include "helpers/cli_runner.h"
#include "helpers/image_pdf.h"
#include "helpers/raw_image.h"
#include "helpers/scratch_dir.h"

namespace quenrift {
namespace {

// Photo PDFs whose first JPEG starts on a sector, among stale bytes: a carver
// of JPEGs sees a file there, yet it is the PDF's image stream. Every PDF
// comes back whole and intact.
TEST(EmbeddedImageRescue, APdfWhoseImageStartsOnASectorComesBackWhole) {
  ScratchDir dir;
  RawImage image;
  image.AppendNoise(8, 1);
  std::vector<std::pair<size_t, std::vector<uint8_t>>> pdfs;
  for (uint32_t seed = 1; seed <= 3; ++seed) {
    std::vector<uint8_t> pdf = MakePhotoPdfWithSectorAlignedImage(dir, seed, 2);
    ASSERT_FALSE(pdf.empty());
    pdfs.emplace_back(image.Append(pdf), std::move(pdf));
    image.AppendNoise(5, seed + 10);
  }
  dir.WriteFile("image.img", image.Finish(64));
  dir.RunOrFail("mkdir out");

  const CliResult result = RunCli(dir, "rescue image.img --out out --quiet --report report.json");

  ASSERT_EQ(result.status, 0) << result.err;
  const std::vector<uint8_t> report = dir.ReadFile("report.json");
  const std::string text(report.begin(), report.end());
  for (const auto& [offset, pdf] : pdfs) {
    const std::string name = PdfFileName(static_cast<int64_t>(offset));
    SCOPED_TRACE(name);
    ASSERT_TRUE(dir.Exists("out/" + name));
    EXPECT_EQ(dir.ReadFile("out/" + name), pdf);
    const size_t entry = text.find("\"name\":\"" + name + "\"");
    ASSERT_NE(entry, std::string::npos);
    EXPECT_NE(text.substr(entry, text.find('}', entry) - entry).find("\"state\":\"intact\""), std::string::npos);
  }
  EXPECT_NE(result.out.find("Rescued file 3"), std::string::npos) << result.out;
}

}  // namespace
}  // namespace quenrift
