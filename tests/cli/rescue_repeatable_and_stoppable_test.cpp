#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "helpers/cli_runner.h"
#include "helpers/pdf_maker.h"
#include "helpers/raw_image.h"
#include "helpers/scratch_dir.h"

namespace quenrift {
namespace {

constexpr size_t kSector = 512;

std::string TextOf(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// Runs a shell script in which $CLI is the program, in English; its own
// output goes to cli.out and cli.err. Returns the script's exit status.
CliResult RunScript(const ScratchDir& dir, const std::string& script) {
  CliResult result;
  result.status = dir.Run("export LC_ALL=C LANG=C CLI=" + std::string(QUENRIFT_CLI) + "; " + script);
  result.out = TextOf(dir.ReadFile("cli.out"));
  result.err = TextOf(dir.ReadFile("cli.err"));
  return result;
}

// Every file of a folder by name.
std::map<std::string, std::vector<uint8_t>> FolderFiles(const ScratchDir& dir, const std::string& folder) {
  std::map<std::string, std::vector<uint8_t>> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir / folder)) {
    const std::string name = entry.path().filename().string();
    files[name] = dir.ReadFile(folder + "/" + name);
  }
  return files;
}

// The report without the phases' seconds and the clock times of the run,
// which are the only parts that may differ between two runs.
std::string ReportWithoutTimes(const ScratchDir& dir, const std::string& name) {
  const std::string text = TextOf(dir.ReadFile(name));
  return std::regex_replace(text, std::regex("\"([A-Za-z]+Seconds|started|ended)\":(\"[^\"]*\"|[-0-9.e+]+)"), "");
}

// The rebuild's search counts steps, not time: the same image gives the same
// files and the same report whether or not both cores are kept busy.
TEST(RescueRepeatable, SameFilesAndReportWhenTheMachineIsBusy) {
  ScratchDir dir;
  RawImage image;
  image.AppendNoise(3, 1);
  std::vector<std::vector<uint8_t>> later;
  for (uint32_t seed = 0; seed < 4; ++seed) {
    const std::vector<uint8_t> pdf = MakeRealPdf(dir.path(), 40 + seed, 2, 12000);
    const size_t a = pdf.size() / 3 / kSector * kSector;
    const size_t b = pdf.size() * 2 / 3 / kSector * kSector;
    image.Append(Slice(pdf, 0, a));
    image.AppendNoise(2 + seed, 10 + seed);
    // Half of them have their last piece before their middle one.
    if (seed % 2 == 0) {
      image.Append(Slice(pdf, a, b));
      later.push_back(Slice(pdf, b, pdf.size()));
    } else {
      image.Append(Slice(pdf, b, pdf.size()));
      later.push_back(Slice(pdf, a, b));
    }
  }
  for (size_t i = 0; i < later.size(); ++i) {
    image.AppendNoise(1, 20 + static_cast<uint32_t>(i));
    image.Append(later[i]);
  }
  dir.WriteFile("image.img", image.Finish(8));
  std::filesystem::create_directory(dir / "quiet");
  std::filesystem::create_directory(dir / "busy");
  const CliResult quiet = RunCli(dir, "rescue image.img --out quiet --quiet --report quiet.json");
  ASSERT_EQ(quiet.status, 0) << quiet.err;
  // Two spinning shells keep both cores busy for the whole second run.
  const CliResult busy = RunScript(dir,
                                  "(while :; do :; done) & one=$!; (while :; do :; done) & two=$!; "
                                  "$CLI rescue image.img --out busy --quiet --report busy.json >cli.out 2>cli.err; "
                                  "status=$?; kill $one $two; exit $status");
  ASSERT_EQ(busy.status, 0) << busy.err;
  EXPECT_EQ(busy.out, quiet.out);
  EXPECT_NE(quiet.out.find("Rescued file 4"), std::string::npos) << quiet.out;
  EXPECT_EQ(FolderFiles(dir, "busy"), FolderFiles(dir, "quiet"));
  EXPECT_EQ(ReportWithoutTimes(dir, "busy.json"), ReportWithoutTimes(dir, "quiet.json"));
}

// Ctrl-C while a stream that would inflate for minutes is being checked:
// the run ends at once, the file is reported unchecked, and the command says
// it was stopped.
TEST(RescueStoppable, CtrlCDuringTheCheckLeavesTheFileUncheckedAndSaysSo) {
  ScratchDir dir;
  RawImage image;
  image.AppendNoise(2, 5);
  const size_t header = image.Append(MakePdfWithStream(EndlessFlate(1024), "FlateDecode"));
  image.AppendNoise(2, 6);
  dir.WriteFile("image.img", image.Finish(4));
  std::filesystem::create_directory(dir / "out");
  // Ctrl-C once the carve wrote the file, whose check then begins; nothing
  // here waits on the clock for the outcome.
  const CliResult result = RunScript(
      dir, "$CLI rescue image.img --out out --quiet --report report.json >cli.out 2>cli.err & rescue=$!; "
           "until ls out | grep -q PDF || ! kill -0 $rescue 2>/dev/null; do sleep 0.05; done; "
           "kill -INT $rescue; wait $rescue");
  EXPECT_EQ(result.status, 130) << result.err;
  EXPECT_EQ(result.out, "Rescued file 1\nIntact: 0, Rebuilt: 0, Damaged: 0, Unchecked: 1\nStopped before the end.\n");
  const std::string report = TextOf(dir.ReadFile("report.json"));
  EXPECT_NE(report.find("\"sector\":" + std::to_string(header / kSector)), std::string::npos) << report;
  EXPECT_NE(report.find("\"state\":\"unchecked\""), std::string::npos) << report;
}

}  // namespace
}  // namespace quenrift
