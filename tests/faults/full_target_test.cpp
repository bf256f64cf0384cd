// A target folder that fills up: the run goes on, names every PDF it could not
// write, leaves no partial file and counts only the PDFs that are there whole.
// A folder that cannot be written at all is found before the run starts.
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
};

class TargetFolderFault : public testing::TestWithParam<TargetCase> {};

// About 40, 30 and 20 KiB, together more than a 64 KiB folder holds, written
// into disk.img; the PDFs by the names a rescue gives them.
std::map<std::string, std::vector<uint8_t>> WriteImageOfThreePdfs(const ScratchDir& scratch) {
  RawImage image;
  image.AppendNoise(4, 7);
  std::map<std::string, std::vector<uint8_t>> pdfs;
  for (uint32_t seed = 1; seed <= 3; ++seed) {
    std::vector<uint8_t> pdf = MakeSimplePdf(seed, 50000 - 10000 * static_cast<int>(seed));
    const size_t offset = image.Append(pdf);
    pdfs[PdfFileName(static_cast<int64_t>(offset))] = std::move(pdf);
  }
  scratch.WriteFile("disk.img", image.Finish(4));
  return pdfs;
}

TEST_P(TargetFolderFault, RunGoesOnAndCountsOnlyWholeFiles) {
  const TargetCase& c = GetParam();
  ScratchDir scratch;
  const std::map<std::string, std::vector<uint8_t>> pdfs = WriteImageOfThreePdfs(scratch);
  fs::create_directory(scratch / "out");
  const SmallTmpfs tmpfs(scratch / "out", c.mountOptions);
  if (!tmpfs.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";

  // The report beside the folder: the folder's room is for the PDFs.
  const CliResult result = RunCli(scratch, "rescue disk.img --out out --quiet --report report.json");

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
  // Each PDF not written is named with the system's reason, on stderr and in the report.
  const std::vector<uint8_t> reportBytes = scratch.ReadFile("report.json");
  const std::string report(reportBytes.begin(), reportBytes.end());
  const size_t unwritten = report.find("\"unwritten\":[");
  ASSERT_NE(unwritten, std::string::npos) << report;
  const std::string listed = report.substr(unwritten, report.find(']', unwritten) - unwritten);
  for (const auto& [name, bytes] : pdfs) {
    const bool reported =
        result.err.find("could not write the rescued PDF (out/" + name + ": No space left on device)") !=
        std::string::npos;
    EXPECT_EQ(reported, written.count(name) == 0) << name << "\n" << result.err;
    const bool inReport =
        listed.find("{\"name\":\"" + name + "\",\"reason\":\"No space left on device\"}") != std::string::npos;
    EXPECT_EQ(inReport, written.count(name) == 0) << name << "\n" << listed;
  }
}

// The carve of a PDF in two pieces fits the folder, but the rebuilt file
// written beside it before the rename does not: the carve stays, damaged,
// and its entry says why the rebuild did not replace it.
TEST(RebuildOnAFullTarget, CarveStaysDamagedWithTheReason) {
  ScratchDir scratch;
  ScratchDir tools;
  const std::vector<uint8_t> pdf = MakeRealPdf(tools.path(), 4, 1, 36000);
  const size_t half = pdf.size() / 2 / 512 * 512;
  RawImage image;
  image.AppendNoise(4, 7);
  const size_t at = image.Append(std::vector<uint8_t>(pdf.begin(), pdf.begin() + static_cast<std::ptrdiff_t>(half)));
  image.AppendNoise(8, 8);
  image.Append(std::vector<uint8_t>(pdf.begin() + static_cast<std::ptrdiff_t>(half), pdf.end()));
  scratch.WriteFile("disk.img", image.Finish(4));
  fs::create_directory(scratch / "out");
  // Room for the carve alone: it and the rebuilt file together do not fit.
  const SmallTmpfs tmpfs(scratch / "out", "rw");
  if (!tmpfs.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
  ASSERT_GT(pdf.size(), 36u * 1024) << "the PDF must fill more than half the folder";
  ASSERT_LT(pdf.size() + 8 * 512, 60u * 1024) << "the carve must fit the folder";

  const CliResult result = RunCli(scratch, "rescue disk.img --out out --quiet --no-salvage --report report.json");

  const std::string name = PdfFileName(static_cast<int64_t>(at));
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_NE(result.err.find("could not write the rescued PDF (out/" + name + ": No space left on device)"),
            std::string::npos)
      << result.err;
  const std::vector<uint8_t> reportBytes = scratch.ReadFile("report.json");
  const std::string report(reportBytes.begin(), reportBytes.end());
  EXPECT_NE(report.find("\"state\":\"damaged\""), std::string::npos) << report;
  EXPECT_NE(report.find("\"reason\":\"the rebuilt file could not be written: No space left on device\""),
            std::string::npos)
      << report;
  EXPECT_TRUE(scratch.Exists("out/" + name));
}

INSTANTIATE_TEST_SUITE_P(Faults, TargetFolderFault,
                         testing::Values(TargetCase{"NearlyFull", "rw", 1, 2}),
                         [](const testing::TestParamInfo<TargetCase>& info) { return std::string(info.param.name); });

// No file can be created in the folder: one line naming the folder and the
// system's reason, before anything is carved, instead of a failed write (and
// its retries) for every PDF.
TEST(UnwritableTarget, RunIsRefusedBeforeItStarts) {
  ScratchDir scratch;
  WriteImageOfThreePdfs(scratch);
  fs::create_directory(scratch / "out");
  const SmallTmpfs tmpfs(scratch / "out", "ro");
  std::string reason = "Read-only file system";
  if (!tmpfs.mounted()) {
    // Root may write into any folder; only a read-only file system stops it.
    if (::geteuid() == 0) GTEST_SKIP() << "no read-only tmpfs can be mounted here, and root writes any folder";
    fs::permissions(scratch / "out", fs::perms::owner_read | fs::perms::owner_exec);
    reason = "Permission denied";
  }

  const CliResult result = RunCli(scratch, "rescue disk.img --out out --quiet --report report.json");

  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "quenrift-cli: no file can be created in the target folder (out: " + reason + ")\n");
  EXPECT_TRUE(fs::is_empty(scratch / "out"));
  EXPECT_FALSE(scratch.Exists("report.json"));
}

}  // namespace
}  // namespace quenrift
