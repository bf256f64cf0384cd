// A target folder that fills up or cannot be written: the run goes on, names
// every PDF it could not write, leaves no partial file and counts only the
// PDFs that are there whole.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "carvers/pdf.h"
#include "helpers/cli_runner.h"
#include "helpers/pdf_maker.h"
#include "helpers/raw_image.h"
#include "helpers/scratch_dir.h"

namespace quenrift {
namespace {

namespace fs = std::filesystem;

// A 64 KiB tmpfs at a folder for as long as the object lives.
class SmallTmpfs {
 public:
  SmallTmpfs(const std::string& folder, const std::string& options) : folder_(folder) {
    const std::string command = "mount -t tmpfs -o size=64k," + options + " tmpfs '" + folder + "' 2>/dev/null";
    mounted_ = std::system(command.c_str()) == 0;
  }
  ~SmallTmpfs() {
    if (mounted_ && std::system(("umount '" + folder_ + "'").c_str()) != 0) ADD_FAILURE() << "cannot unmount " << folder_;
  }
  SmallTmpfs(const SmallTmpfs&) = delete;
  SmallTmpfs& operator=(const SmallTmpfs&) = delete;
  bool mounted() const { return mounted_; }

 private:
  std::string folder_;
  bool mounted_ = false;
};

struct TargetCase {
  const char* name;
  const char* mountOptions;
  size_t fewestWritten;
  size_t mostWritten;
  bool readOnlyFolderWillDo;  // when nothing can be mounted, a folder without write permission stands in
};

class TargetFolderFault : public testing::TestWithParam<TargetCase> {};

TEST_P(TargetFolderFault, RunGoesOnAndCountsOnlyWholeFiles) {
  const TargetCase& c = GetParam();
  ScratchDir scratch;
  // About 40, 30 and 20 KiB: together more than the 64 KiB folder holds.
  RawImage image;
  image.AppendNoise(4, 7);
  std::map<std::string, std::vector<uint8_t>> pdfs;
  for (uint32_t seed = 1; seed <= 3; ++seed) {
    std::vector<uint8_t> pdf = MakeSimplePdf(seed, 50000 - 10000 * static_cast<int>(seed));
    const size_t offset = image.Append(pdf);
    pdfs[PdfFileName(static_cast<int64_t>(offset))] = std::move(pdf);
  }
  scratch.WriteFile("disk.img", image.Finish(4));
  fs::create_directory(scratch / "out");
  const SmallTmpfs tmpfs(scratch / "out", c.mountOptions);
  if (!tmpfs.mounted()) {
    if (!c.readOnlyFolderWillDo || ::geteuid() == 0) GTEST_SKIP() << "no tmpfs can be mounted here";
    fs::permissions(scratch / "out", fs::perms::owner_read | fs::perms::owner_exec);
  }

  const CliResult result = RunCli(scratch, "rescue disk.img --out out --quiet");

  std::map<std::string, std::vector<uint8_t>> written;
  for (const auto& entry : fs::directory_iterator(scratch / "out")) {
    written[entry.path().filename()] = ReadWholeFile(entry.path().string());
  }
  EXPECT_GE(written.size(), c.fewestWritten);
  EXPECT_LE(written.size(), c.mostWritten);
  for (const auto& [name, bytes] : written) {
    ASSERT_TRUE(pdfs.count(name)) << name;
    EXPECT_TRUE(bytes == pdfs.at(name)) << name << " is not whole";
  }
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out.rfind("Rescued file " + std::to_string(written.size()) + "\n", 0), 0u) << result.out;
  for (const auto& [name, bytes] : pdfs) {
    const bool reported = result.err.find("could not write the rescued PDF (out/" + name + ")") != std::string::npos;
    EXPECT_EQ(reported, written.count(name) == 0) << name << "\n" << result.err;
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, TargetFolderFault,
                         testing::Values(TargetCase{"NearlyFull", "rw", 1, 2, false},
                                         TargetCase{"Unwritable", "ro", 0, 0, true}),
                         [](const testing::TestParamInfo<TargetCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quenrift
