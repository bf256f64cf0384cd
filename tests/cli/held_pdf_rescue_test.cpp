#include <gtest/gtest.h>

#include <algorithm>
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

// An NTFS volume in use from which a PDF small enough to live in its file's
// record was deleted: its bytes lie inside the file table, part way into a
// sector, where no carve looks for a PDF.
class HeldPdfRescue : public ::testing::Test {
 protected:
  HeldPdfRescue() : pdf(MakeBlankPagePdf(dir.path())) {}

  // Where the deleted file's first bytes lie on the volume.
  int64_t MakeVolume(const std::vector<uint8_t>& deleted) {
    return MakeNtfsVolumeWithADeletedNote(dir, deleted, "blob.xyz", SeededBytes(20000, 91));
  }

  CliResult Rescue(const std::string& folder, const std::string& options) {
    dir.RunOrFail("mkdir " + folder);
    return RunCli(dir, "rescue volume.img --out " + folder + " --report " + folder + ".json --quiet " + options);
  }

  ScratchDir dir;
  std::vector<uint8_t> pdf;
};

TEST_F(HeldPdfRescue, APdfTheDeletedRecordHoldsIsWrittenUnderItsOriginalName) {
  ASSERT_LT(pdf.size(), 600u);
  const int64_t offset = MakeVolume(pdf);
  ASSERT_GT(offset, 0);
  ASSERT_NE(offset % 512, 0);
  const std::string name = PdfFileName(offset);

  const CliResult run = Rescue("out", "");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(dir.ReadFile("out/" + name), pdf);
  const std::string report = TextOf(dir.ReadFile("out.json"));
  EXPECT_NE(report.find("\"rescued\":1,"), std::string::npos) << report;
  EXPECT_NE(report.find("\"state\":\"intact\""), std::string::npos) << report;
  EXPECT_NE(report.find("\"originalName\":\"/note.pdf\""), std::string::npos) << report;
  EXPECT_NE(run.out.find("\n" + name + ": /note.pdf\n"), std::string::npos) << run.out;

  // Without the file system no carve finds it.
  const CliResult carveOnly = Rescue("carved", "--no-fs");
  ASSERT_EQ(carveOnly.status, 0) << carveOnly.err;
  EXPECT_FALSE(dir.Exists("carved/" + name));
  EXPECT_NE(TextOf(dir.ReadFile("carved.json")).find("\"rescued\":0,"), std::string::npos);
}

// What a record holds is checked like any carve; one that does not check out
// is not written.
TEST_F(HeldPdfRescue, AHeldPdfThatDoesNotCheckOutIsNotWritten) {
  std::vector<uint8_t> broken = pdf;
  const std::string streamKeyword = "stream\n";
  const auto stream = std::search(broken.begin(), broken.end(), streamKeyword.begin(), streamKeyword.end());
  ASSERT_NE(stream, broken.end());
  std::fill_n(stream + static_cast<std::ptrdiff_t>(streamKeyword.size()), 2, static_cast<uint8_t>('A'));
  const int64_t offset = MakeVolume(broken);
  ASSERT_GT(offset, 0);

  const CliResult run = Rescue("out", "--no-salvage");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(dir.Exists("out/" + PdfFileName(offset)));
  EXPECT_NE(TextOf(dir.ReadFile("out.json")).find("\"rescued\":0,"), std::string::npos);
}

}  // namespace
}  // namespace quenrift
