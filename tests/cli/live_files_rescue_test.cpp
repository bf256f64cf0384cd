#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "carvers/pdf.h"
#include "helpers/cli_runner.h"
#include "helpers/pdf_maker.h"
#include "helpers/scratch_dir.h"
#include "helpers/seeded_bytes.h"
#include "helpers/split_pdf_volume.h"

namespace quenrift {
namespace {

namespace fs = std::filesystem;

std::map<std::string, std::vector<uint8_t>> FilesIn(const ScratchDir& dir, const std::string& folder) {
  std::map<std::string, std::vector<uint8_t>> files;
  for (const auto& entry : fs::directory_iterator(dir / folder)) {
    files[entry.path().filename().string()] = ReadWholeFile(entry.path().string());
  }
  return files;
}

std::string TextOf(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

class LiveFilesRescue : public ::testing::Test {
 protected:
  LiveFilesRescue() : volume(MakeSplitPdfVolume(dir, MakeRealPdf(dir.path(), 3, 2, 30000))) {}

  // Rescues the volume into a new folder with the options given.
  CliResult Rescue(const std::string& folder, const std::string& options) {
    fs::create_directory(dir / folder);
    return RunCli(dir, "rescue volume.img --out " + folder + " --report " + folder + ".json " + options);
  }
  std::string RescuedName() const { return PdfFileName(volume.pdfSector * 512); }

  ScratchDir dir;
  SplitPdfVolume volume;
};

// Without the file system the carve takes the live file's random bytes into
// the PDF; with it, they are claimed before the carve and the PDF comes back
// whole, under the name the file system still keeps for it.
TEST_F(LiveFilesRescue, PdfSplitAroundALiveFileComesBackIdenticalOnlyWithTheFileSystem) {
  ASSERT_GT(volume.liveFileSector, volume.pdfSector);
  const CliResult alone = Rescue("alone", "--no-fs --no-check --quiet");
  ASSERT_EQ(alone.status, 0) << alone.err;
  const auto carved = FilesIn(dir, "alone");
  ASSERT_EQ(carved.count(RescuedName()), 1u);
  EXPECT_NE(carved.at(RescuedName()), volume.pdf);
  EXPECT_EQ(TextOf(dir.ReadFile("alone.json")).find("fileSystem"), std::string::npos);

  const CliResult withFs = Rescue("with", "--no-check");
  ASSERT_EQ(withFs.status, 0) << withFs.err;
  EXPECT_EQ(FilesIn(dir, "with"), (std::map<std::string, std::vector<uint8_t>>{{RescuedName(), volume.pdf}}));
  EXPECT_NE(withFs.err.find("file system fat32: "), std::string::npos) << withFs.err;
  const std::string report = TextOf(dir.ReadFile("with.json"));
  EXPECT_NE(report.find("\"fileSystem\":{\"kind\":\"fat32\",\"liveFiles\":"), std::string::npos) << report;
  EXPECT_NE(report.find("\"claimedSectors\":"), std::string::npos) << report;
  EXPECT_NE(report.find("\"originalName\":\"/_aper.pdf\""), std::string::npos) << report;
}

// Tables overwritten with random bytes: the file system is not used, and the
// run rescues exactly what the carve alone does.
TEST_F(LiveFilesRescue, DamagedTablesLeaveTheCarveAsItIsWithoutTheFileSystem) {
  const int64_t sectors = volume.lastFatSector - volume.firstFatSector + 1;
  dir.WriteFile("noise.bin", SeededBytes(static_cast<size_t>(sectors) * 512, 11));
  dir.RunOrFail("dd if=noise.bin of=volume.img bs=512 seek=" + std::to_string(volume.firstFatSector) +
                " conv=notrunc status=none");

  const CliResult alone = Rescue("alone", "--no-fs --quiet");
  ASSERT_EQ(alone.status, 0) << alone.err;
  const CliResult damaged = Rescue("damaged", "");
  ASSERT_EQ(damaged.status, 0) << damaged.err;
  EXPECT_NE(damaged.err.find("file system not used: "), std::string::npos) << damaged.err;
  EXPECT_FALSE(FilesIn(dir, "alone").empty());
  EXPECT_EQ(FilesIn(dir, "damaged"), FilesIn(dir, "alone"));
  const std::string report = TextOf(dir.ReadFile("damaged.json"));
  EXPECT_NE(report.find("\"fileSystem\":{\"notUsed\":"), std::string::npos) << report;
}

// Files lost by a format are not the file system's business.
TEST_F(LiveFilesRescue, AFormattedVolumeIsCarvedWithoutItsFileSystem) {
  const CliResult formatted = Rescue("formatted", "--reason formatted --no-check --quiet");
  ASSERT_EQ(formatted.status, 0) << formatted.err;
  EXPECT_EQ(TextOf(dir.ReadFile("formatted.json")).find("fileSystem"), std::string::npos);
}

}  // namespace
}  // namespace quenrift
