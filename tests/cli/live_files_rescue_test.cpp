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

// Rescues the volume in the scratch folder into a new folder with the options given.
CliResult Rescue(const ScratchDir& dir, const std::string& folder, const std::string& options) {
  fs::create_directory(dir / folder);
  return RunCli(dir, "rescue volume.img --out " + folder + " --report " + folder + ".json " + options);
}

struct SplitVolumeCase {
  const char* kind;  // as the report names the file system
  SplitPdfVolume (*make)(const ScratchDir&, const std::vector<uint8_t>&);
  const char* originalName;  // what the report gives, or nothing when no single name is left
  const char* modified;      // the entry's time of last change, or nothing when the entry has none
};

class SplitAroundLiveFile : public ::testing::TestWithParam<SplitVolumeCase> {};

// Without the file system the carve takes the live file's random bytes into
// the PDF; with it, they are claimed before the carve and the PDF comes back
// whole, under the name the file system still keeps for it.
TEST_P(SplitAroundLiveFile, PdfComesBackIdenticalOnlyWithTheFileSystem) {
  const SplitVolumeCase& volumeCase = GetParam();
  ScratchDir dir;
  const SplitPdfVolume volume = volumeCase.make(dir, MakeRealPdf(dir.path(), 3, 2, 30000));
  ASSERT_GT(volume.pdfSector, 0);
  ASSERT_GT(volume.liveFileSector, volume.pdfSector);
  const std::string rescuedName = PdfFileName(volume.pdfSector * 512);

  const CliResult alone = Rescue(dir, "alone", "--no-fs --no-check --quiet");
  ASSERT_EQ(alone.status, 0) << alone.err;
  const auto carved = FilesIn(dir, "alone");
  ASSERT_EQ(carved.count(rescuedName), 1u);
  EXPECT_NE(carved.at(rescuedName), volume.pdf);
  EXPECT_EQ(TextOf(dir.ReadFile("alone.json")).find("fileSystem"), std::string::npos);

  const CliResult withFs = Rescue(dir, "with", "--no-check");
  ASSERT_EQ(withFs.status, 0) << withFs.err;
  EXPECT_EQ(FilesIn(dir, "with"), (std::map<std::string, std::vector<uint8_t>>{{rescuedName, volume.pdf}}));
  EXPECT_NE(withFs.err.find(std::string("file system ") + volumeCase.kind + ": "), std::string::npos) << withFs.err;
  const std::string report = TextOf(dir.ReadFile("with.json"));
  EXPECT_NE(report.find(std::string("\"fileSystem\":{\"kind\":\"") + volumeCase.kind + "\",\"liveFiles\":"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("\"claimedSectors\":"), std::string::npos) << report;
  const std::string name = std::string("\"originalName\":\"") + volumeCase.originalName + "\"";
  EXPECT_EQ(report.find(name) != std::string::npos, *volumeCase.originalName != 0) << report;
  // With the name comes the time the entry says its data was last changed.
  const std::string modified = std::string("\"originalModified\":\"") + volumeCase.modified + "\"";
  EXPECT_EQ(report.find(modified) != std::string::npos, *volumeCase.modified != 0) << report;
  EXPECT_EQ(report.find("\"originalModified\"") != std::string::npos, *volumeCase.modified != 0) << report;
  // The listing after the counts gives the same name, on a line of its own.
  const std::string listed = "\n" + rescuedName + ": " + volumeCase.originalName + "\n";
  EXPECT_EQ(withFs.out.find(listed) != std::string::npos, *volumeCase.originalName != 0) << withFs.out;
}

// FAT gives deleted names with their first letter lost; ext4 gave the deleted
// PDF's inode to an earlier deleted file too, so no name is sure.
INSTANTIATE_TEST_SUITE_P(FileSystems, SplitAroundLiveFile,
                         ::testing::Values(SplitVolumeCase{"fat32", MakeSplitPdfVolume, "/_aper.pdf", "2021-03-04T05:06:08Z"},
                                           SplitVolumeCase{"ext4", MakeSplitPdfExt4Volume, "", ""},
                                           SplitVolumeCase{"exfat", MakeSplitPdfExfatVolume, "/paper.pdf", "2024-01-01T00:00:00Z"}),
                         [](const auto& info) { return std::string(info.param.kind); });

class LiveFilesRescue : public ::testing::Test {
 protected:
  LiveFilesRescue() : volume(MakeSplitPdfVolume(dir, MakeRealPdf(dir.path(), 3, 2, 30000))) {}

  CliResult Rescue(const std::string& folder, const std::string& options) {
    return quenrift::Rescue(dir, folder, options);
  }

  ScratchDir dir;
  SplitPdfVolume volume;
};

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

// An ext4 volume the library would read forever, or for which it would take
// gigabytes: the reading ends at its limit, the run says why the file system
// was not used and rescues exactly what the carve alone does.
TEST(HostileFileSystemRescue, TheCarveGoesOnWithoutAFileSystemWhoseReadingPassedALimit) {
  struct Case {
    const char* what;
    void (*edit)(const ScratchDir&, const std::string&);
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"a resize inode of 2^62 bytes", MakeResizeInodeEndless, "its metadata needed more work than its size allows"},
      {"a file of 3.5 GiB within its inode", MakeLiveFileHungry, "its metadata needed more than 512 MiB of memory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    const SplitPdfVolume volume = MakeSplitPdfExt4Volume(dir, MakeRealPdf(dir.path(), 3, 2, 30000));
    c.edit(dir, volume.image);
    const CliResult alone = Rescue(dir, "alone", "--no-fs --quiet");
    ASSERT_EQ(alone.status, 0) << alone.err;
    const CliResult hostile = Rescue(dir, "hostile", "");
    ASSERT_EQ(hostile.status, 0) << hostile.err;
    EXPECT_NE(hostile.err.find(std::string("file system not used: ") + c.reason), std::string::npos) << hostile.err;
    EXPECT_EQ(FilesIn(dir, "alone").count(PdfFileName(volume.pdfSector * 512)), 1u);
    EXPECT_EQ(FilesIn(dir, "hostile"), FilesIn(dir, "alone"));
    const std::string report = TextOf(dir.ReadFile("hostile.json"));
    EXPECT_NE(report.find(std::string("\"notUsed\":\"") + c.reason + "\""), std::string::npos) << report;
  }
}

// Files lost by a format are not the file system's business.
TEST_F(LiveFilesRescue, AFormattedVolumeIsCarvedWithoutItsFileSystem) {
  const CliResult formatted = Rescue("formatted", "--reason formatted --no-check --quiet");
  ASSERT_EQ(formatted.status, 0) << formatted.err;
  EXPECT_EQ(TextOf(dir.ReadFile("formatted.json")).find("fileSystem"), std::string::npos);
}

}  // namespace
}  // namespace quenrift
