#include <gtest/gtest.h>

#include <string>

#include "carvers/pdf.h"
#include "helpers/cli_runner.h"
#include "helpers/pdf_maker.h"
#include "helpers/scratch_dir.h"
#include "helpers/seeded_bytes.h"
#include "helpers/split_pdf_volume.h"

namespace quenrift {
namespace {

std::string TextOf(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// An NTFS volume in use on which a deleted PDF lies in 20 pieces in reverse
// order, behind a live file of a kind no carver follows: read forward from
// its header, the carve takes whatever follows the first piece, and the
// search for its pieces gives up.
class DeletedRunsRescue : public ::testing::Test {
 protected:
  DeletedRunsRescue()
      : pdf(MakeRealPdf(dir.path(), 5, 3, 30000)), pdfSector(MakeReversedPdfNtfsVolume(dir, pdf, 20)) {}

  CliResult Rescue(const std::string& folder, const std::string& options) {
    dir.RunOrFail("mkdir " + folder);
    return RunCli(dir, "rescue volume.img --out " + folder + " --report " + folder + ".json --quiet " + options);
  }

  ScratchDir dir;
  std::vector<uint8_t> pdf;
  SectorNumber pdfSector = 0;
};

// The deleted entry's run list puts the pieces back in order; the document
// checks out and is written as rebuilt, under its own name.
TEST_F(DeletedRunsRescue, OutOfOrderPdfComesBackFromTheEntrysRuns) {
  ASSERT_GT(pdfSector, 0);
  const std::string name = PdfFileName(pdfSector * 512);

  const CliResult withFs = Rescue("with", "");
  ASSERT_EQ(withFs.status, 0) << withFs.err;
  EXPECT_EQ(dir.ReadFile("with/" + name), pdf);
  const std::string report = TextOf(dir.ReadFile("with.json"));
  EXPECT_NE(report.find("\"state\":\"rebuilt\""), std::string::npos) << report;
  EXPECT_NE(report.find("\"originalName\":\"/paper.pdf\""), std::string::npos) << report;

  // Its end lies before its header: the carve alone writes nothing for it.
  const CliResult carveOnly = Rescue("carved", "--no-rebuild");
  ASSERT_EQ(carveOnly.status, 0) << carveOnly.err;
  EXPECT_FALSE(dir.Exists("carved/" + name));
}

// A run list is only a hint: runs whose bytes do not check out leave the PDF
// to the search, and nothing is written that does not check out.
TEST_F(DeletedRunsRescue, RunsThatDoNotCheckOutAreNotTaken) {
  // The second piece, which lies right before the header, now holds other bytes.
  dir.WriteFile("noise.bin", SeededBytes(4096, 83));
  dir.RunOrFail("dd if=noise.bin of=volume.img bs=512 seek=" + std::to_string(pdfSector - 8) +
                " conv=notrunc status=none");
  const CliResult run = Rescue("out", "--no-salvage");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(dir.Exists("out/" + PdfFileName(pdfSector * 512)));
  EXPECT_NE(TextOf(dir.ReadFile("out.json")).find("\"rescued\":0,"), std::string::npos);
}

}  // namespace
}  // namespace quenrift
