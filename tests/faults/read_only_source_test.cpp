// The source is only ever read, and rescued files are only ever created
// inside the target folder.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "helpers/cli_runner.h"
#include "helpers/pdf_maker.h"
#include "helpers/scratch_dir.h"
#include "source/source_volume.h"

namespace quenrift {
namespace {

namespace fs = std::filesystem;

// The access mode (O_RDONLY, O_WRONLY or O_RDWR) of every descriptor this
// process holds open on the file, as the system reports it.
std::vector<int> AccessModesOpenOn(const std::string& path) {
  const fs::path file = fs::canonical(path);
  std::vector<int> modes;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    if (fs::read_symlink(entry.path(), error) != file || error) continue;
    std::ifstream info("/proc/self/fdinfo/" + entry.path().filename().string());
    std::string field;
    std::string octalFlags;
    while (info >> field && field != "flags:") {}
    if (info >> octalFlags) modes.push_back(std::stoi(octalFlags, nullptr, 8) & O_ACCMODE);
  }
  return modes;
}

TEST(ReadOnlySource, ImageAndPartitionAreOpenedForReadingOnly) {
  ScratchDir scratch;
  scratch.RunOrFail("mkfs.vfat -C volume.img 4096 >/dev/null");
  const std::string path = scratch / "volume.img";
  for (const bool asPartition : {false, true}) {
    SCOPED_TRACE(asPartition ? "opened as a partition" : "opened as an image");
    SourceVolume source;
    const OpenOutcome outcome = asPartition ? source.OpenPartition(path, "volume") : source.OpenImage(path);
    ASSERT_TRUE(outcome.ok()) << outcome.detail;
    EXPECT_EQ(AccessModesOpenOn(path), std::vector<int>{O_RDONLY});
    source.Close();
    EXPECT_TRUE(AccessModesOpenOn(path).empty());
  }
}

// A real FAT volume holding three deleted PDFs and a surviving text file.
class VolumeWithDeletedPdfs : public testing::Test {
 protected:
  void SetUp() override {
    scratch_.RunOrFail("mkfs.vfat -C volume.img 8192 >/dev/null");
    for (uint32_t seed = 1; seed <= 3; ++seed) {
      const std::string name = "paper" + std::to_string(seed) + ".pdf";
      scratch_.WriteFile(name, MakeSimplePdf(seed, 9000 * static_cast<int>(seed)));
      scratch_.RunOrFail("mcopy -i volume.img " + name + " ::/ && rm " + name);
    }
    scratch_.WriteFile("notes.txt", std::vector<uint8_t>(5000, 'n'));
    scratch_.RunOrFail("mcopy -i volume.img notes.txt ::/");
    scratch_.RunOrFail("mdel -i volume.img ::/paper1.pdf ::/paper2.pdf ::/paper3.pdf");
  }

  // The names of the PDFs a plain rescue writes, sorted.
  std::vector<std::string> RescuedNames() {
    fs::create_directory(scratch_ / "first");
    const CliResult result = RunCli(scratch_, "rescue volume.img --out first --quiet");
    EXPECT_EQ(result.status, 0) << result.err;
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(scratch_ / "first")) {
      if (entry.path().extension() == ".PDF") names.insert(entry.path().filename());
    }
    return {names.begin(), names.end()};
  }

  ScratchDir scratch_;
};

TEST_F(VolumeWithDeletedPdfs, RescueAndBackupLeaveTheSourceByteIdentical) {
  scratch_.RunOrFail("chmod 0444 volume.img && sha256sum volume.img > before.sha");
  fs::create_directory(scratch_ / "out");

  const CliResult rescue = RunCli(scratch_, "rescue volume.img --out out --quiet");
  const CliResult backup = RunCli(scratch_, "backup volume.img copy.img");

  EXPECT_EQ(rescue.status, 0) << rescue.err;
  EXPECT_EQ(rescue.out.rfind("Rescued file 3\n", 0), 0u) << rescue.out;
  EXPECT_EQ(backup.status, 0) << backup.err;
  EXPECT_EQ(scratch_.Run("sha256sum -c before.sha"), 0) << "the source changed";
  EXPECT_EQ(scratch_.ReadFile("copy.img"), scratch_.ReadFile("volume.img"));
}

// A link planted in the target folder under a rescued file's name must not
// carry the write outside the folder, whether it points at a file or at
// nothing: the run refuses to start, and with --overwrite the links lose
// their names to new files while what they led to stays as it was.
TEST_F(VolumeWithDeletedPdfs, LinksInTheTargetFolderAreNotFollowed) {
  const std::vector<std::string> names = RescuedNames();
  ASSERT_EQ(names.size(), 3u);
  const std::vector<uint8_t> victim = {'k', 'e', 'e', 'p'};
  scratch_.WriteFile("victim.txt", victim);
  fs::create_directory(scratch_ / "out");
  fs::create_symlink("../victim.txt", scratch_ / ("out/" + names[0]));
  fs::create_symlink("../created-through-link.pdf", scratch_ / ("out/" + names[1]));

  const CliResult refused = RunCli(scratch_, "rescue volume.img --out out --quiet");

  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_NE(refused.err.find("already holds 2 files named like rescued PDFs"), std::string::npos) << refused.err;
  EXPECT_EQ(fs::read_symlink(scratch_ / ("out/" + names[0])), "../victim.txt");
  EXPECT_EQ(fs::read_symlink(scratch_ / ("out/" + names[1])), "../created-through-link.pdf");

  const CliResult replaced = RunCli(scratch_, "rescue volume.img --out out --quiet --overwrite");

  EXPECT_EQ(replaced.status, 0) << replaced.err;
  EXPECT_EQ(replaced.out.rfind("Rescued file 3\n", 0), 0u) << replaced.out;
  EXPECT_EQ(scratch_.ReadFile("victim.txt"), victim);
  EXPECT_FALSE(scratch_.Exists("created-through-link.pdf"));
  for (const std::string& name : names) {
    EXPECT_FALSE(fs::is_symlink(scratch_ / ("out/" + name))) << name;
    EXPECT_EQ(scratch_.ReadFile("out/" + name), scratch_.ReadFile("first/" + name)) << name;
  }
}

}  // namespace
}  // namespace quenrift
