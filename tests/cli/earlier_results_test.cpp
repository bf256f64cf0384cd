// Nothing that is in the target folder before a run is written through:
// earlier results stay unless --overwrite is given, and --overwrite takes
// only names, never the files behind them, which may have other names (the
// source's, for one).
#include <gtest/gtest.h>
#include <sys/stat.h>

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

std::map<std::string, std::vector<uint8_t>> FolderContents(const std::string& folder) {
  std::map<std::string, std::vector<uint8_t>> contents;
  for (const auto& entry : fs::directory_iterator(folder)) {
    contents[entry.path().filename()] = ReadWholeFile(entry.path().string());
  }
  return contents;
}

mode_t ModeOf(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

// A raw image holding three PDFs among stale data, and an empty target folder.
class EarlierResults : public testing::Test {
 protected:
  void SetUp() override {
    RawImage image;
    image.AppendNoise(6, 3);
    for (uint32_t seed = 1; seed <= 3; ++seed) {
      std::vector<uint8_t> pdf = MakeSimplePdf(seed, 7000 * static_cast<int>(seed));
      const size_t offset = image.Append(pdf);
      image.AppendNoise(2, seed);
      names_.push_back(PdfFileName(static_cast<int64_t>(offset)));
      pdfs_["out/" + names_.back()] = std::move(pdf);
    }
    scratch_.WriteFile("disk.img", image.Finish(4));
    scratch_.RunOrFail("sha256sum disk.img > source.sha");
    fs::create_directory(scratch_ / "out");
  }

  bool SourceUnchanged() const { return scratch_.Run("sha256sum --quiet -c source.sha") == 0; }

  ScratchDir scratch_;
  std::vector<std::string> names_;
  std::map<std::string, std::vector<uint8_t>> pdfs_;  // by their path from the scratch folder
};

// The case that once cut a source image down to one PDF: a second name of
// the source in the target folder, named like a rescued file. Refused with or
// without --overwrite, naming both; once that name is gone, --overwrite takes
// the name of another file for a new one and leaves that file as it was.
TEST_F(EarlierResults, HardLinkToTheSourceIsRefusedAndOtherLinksKeepTheirFile) {
  scratch_.WriteFile("victim.txt", {'k', 'e', 'e', 'p'});
  ::chmod((scratch_ / "victim.txt").c_str(), 0444);
  fs::create_hard_link(scratch_ / "disk.img", scratch_ / ("out/" + names_[0]));
  fs::create_hard_link(scratch_ / "victim.txt", scratch_ / ("out/" + names_[2]));

  for (const char* overwrite : {"", " --overwrite"}) {
    const CliResult refused = RunCli(scratch_, std::string("rescue disk.img --out out --quiet") + overwrite);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "quenrift-cli: Dest folder can't be on source drive! (out/" + names_[0] +
                               " is the source disk.img)\n");
    EXPECT_TRUE(SourceUnchanged()) << "the source image changed";
    EXPECT_EQ(fs::hard_link_count(scratch_ / "disk.img"), 2u);
  }

  fs::remove(scratch_ / ("out/" + names_[0]));
  const CliResult refused = RunCli(scratch_, "rescue disk.img --out out --quiet");
  EXPECT_EQ(refused.err,
            "quenrift-cli: the target folder already holds 1 file named like rescued PDFs; "
            "--overwrite replaces them (out)\n");
  ASSERT_EQ(RunCli(scratch_, "rescue disk.img --out out --quiet --overwrite").status, 0);
  EXPECT_TRUE(SourceUnchanged()) << "the source image changed";
  EXPECT_EQ(scratch_.ReadFile("victim.txt"), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
  EXPECT_EQ(ModeOf(scratch_ / "victim.txt"), 0444u);
  EXPECT_EQ(fs::hard_link_count(scratch_ / "victim.txt"), 1u);
  for (const std::string& name : names_) EXPECT_EQ(scratch_.ReadFile("out/" + name), pdfs_.at("out/" + name)) << name;
}

// A report path that names the source is refused, --overwrite or not.
TEST_F(EarlierResults, ReportOverTheSourceIsRefused) {
  fs::create_hard_link(scratch_ / "disk.img", scratch_ / "report.json");
  for (const char* overwrite : {"", " --overwrite"}) {
    const CliResult result =
        RunCli(scratch_, std::string("rescue disk.img --out out --quiet --report report.json") + overwrite);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "quenrift-cli: Dest folder can't be on source drive! (report.json is the source disk.img)\n");
  }
  EXPECT_TRUE(SourceUnchanged());
  EXPECT_EQ(fs::hard_link_count(scratch_ / "disk.img"), 2u);
  EXPECT_TRUE(fs::is_empty(scratch_ / "out"));
}

// A read-only file of an earlier run, in any letter case, is neither
// written, emptied nor made writable.
TEST_F(EarlierResults, ReadOnlyEarlierFileStaysByteIdenticalAndReadOnly) {
  std::string lowerCase = names_[1];
  for (char& c : lowerCase) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const std::string& name : {names_[1], lowerCase}) {
    SCOPED_TRACE(name);
    fs::remove_all(scratch_ / "out");
    fs::create_directory(scratch_ / "out");
    scratch_.WriteFile("out/" + name, {'o', 'l', 'd'});
    ::chmod((scratch_ / ("out/" + name)).c_str(), 0444);

    const CliResult result = RunCli(scratch_, "rescue disk.img --out out --quiet --no-check");

    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("already holds 1 file named like rescued PDFs"), std::string::npos) << result.err;
    EXPECT_EQ(FolderContents(scratch_ / "out").size(), 1u);
    EXPECT_EQ(scratch_.ReadFile("out/" + name), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(ModeOf(scratch_ / ("out/" + name)), 0444u);
  }
}

TEST_F(EarlierResults, SecondRunIntoTheSameFolderIsRefusedAndTheFirstRunsFilesStay) {
  const CliResult first = RunCli(scratch_, "rescue disk.img --out out --quiet --report first.json");
  ASSERT_EQ(first.status, 0) << first.err;
  const auto firstFiles = FolderContents(scratch_ / "out");
  ASSERT_EQ(firstFiles.size(), 3u);
  const std::vector<uint8_t> firstReport = scratch_.ReadFile("first.json");

  const CliResult second = RunCli(scratch_, "rescue disk.img --out out --quiet --no-check --first 8");
  EXPECT_EQ(second.status, 1);
  EXPECT_EQ(second.out, "");
  EXPECT_NE(second.err.find("already holds 3 files named like rescued PDFs; --overwrite replaces them"),
            std::string::npos)
      << second.err;
  EXPECT_EQ(FolderContents(scratch_ / "out"), firstFiles);

  // The report of the first run is an earlier result too.
  fs::create_directory(scratch_ / "empty");
  const CliResult report = RunCli(scratch_, "rescue disk.img --out empty --quiet --report first.json");
  EXPECT_EQ(report.status, 1);
  EXPECT_EQ(report.err, "quenrift-cli: the report file exists already; --overwrite replaces it (first.json)\n");
  EXPECT_TRUE(fs::is_empty(scratch_ / "empty"));
  EXPECT_EQ(scratch_.ReadFile("first.json"), firstReport);
  EXPECT_TRUE(SourceUnchanged());
}

// --overwrite writes a new report under the name; a second name of the old
// report's file keeps the old bytes.
TEST_F(EarlierResults, OverwriteGivesTheReportANewFile) {
  scratch_.WriteFile("old-report.json", {'{', '}'});
  fs::create_hard_link(scratch_ / "old-report.json", scratch_ / "report.json");
  const CliResult result = RunCli(scratch_, "rescue disk.img --out out --quiet --report report.json --overwrite");
  ASSERT_EQ(result.status, 0) << result.err;
  const std::vector<uint8_t> report = scratch_.ReadFile("report.json");
  EXPECT_NE(std::string(report.begin(), report.end()).find("\"rescued\":3"), std::string::npos);
  EXPECT_EQ(scratch_.ReadFile("old-report.json"), (std::vector<uint8_t>{'{', '}'}));
}

}  // namespace
}  // namespace quenrift
