#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "helpers/cli_runner.h"
#include "helpers/dfxml_schema.h"
#include "helpers/pdf_maker.h"
#include "helpers/scratch_dir.h"
#include "helpers/whole_disk_image.h"

namespace quenrift {
namespace {

namespace fs = std::filesystem;

// Each file of a JSON report as "sha256 state originalName", then its part
// ("partition N", "stretch FIRST-LAST", or "-" for a run of one range), one
// line each, in the report's order; then a line per part of the report.
constexpr const char* kFileLines = R"PY(
import json, sys
report = json.load(open(sys.argv[1]))
for f in report["files"]:
    if "partition" not in f:
        part = "-"
    elif f["partition"] is None:
        part = "stretch %d-%d" % tuple(f["stretch"])
    else:
        part = "partition %d" % f["partition"]
    print(f["sha256"], f.get("state", "-"), f.get("originalName", "-"), part)
for p in report.get("parts", []):
    print("part", p["partition"], p["sectors"], p.get("fileSystem", {}).get("kind", "-"), p["rescued"])
)PY";

std::string TextOf(const ScratchDir& dir, const std::string& name) {
  const std::vector<uint8_t> bytes = dir.ReadFile(name);
  return {bytes.begin(), bytes.end()};
}

// The lines kFileLines gives of a report.
std::vector<std::string> LinesOf(const ScratchDir& dir, const std::string& report) {
  const std::string script = kFileLines;
  dir.WriteFile("lines.py", std::vector<uint8_t>(script.begin(), script.end()));
  EXPECT_EQ(dir.Run("python3 lines.py " + report + " >lines.out 2>&1"), 0) << TextOf(dir, "lines.out");
  std::vector<std::string> lines;
  const std::string text = TextOf(dir, "lines.out");
  for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

// The bytes of every rescued PDF in folder.
std::set<std::vector<uint8_t>> RescuedIn(const ScratchDir& dir, const std::string& folder) {
  std::set<std::vector<uint8_t>> files;
  for (const auto& entry : fs::directory_iterator(dir / folder)) {
    if (entry.path().extension() == ".PDF") files.insert(ReadWholeFile(entry.path().string()));
  }
  return files;
}

// A disk rescued whole gives, partition by partition, what each partition's
// own image gives (the same bytes, states and deleted names), and the PDF
// lying where no partition is; the live files of both stay out.
TEST(PartitionedRescue, WholeDiskGivesWhatEachPartitionsImageGivesAndTheUnallocatedPdf) {
  ScratchDir dir;
  const WholeDiskImage disk = MakeTwoPartitionDiskImage(dir);
  const std::vector<uint8_t> stray = MakeRealPdf(dir.path(), 90, 2, 4000);
  dir.WriteFile("stray.pdf", stray);
  dir.RunOrFail("dd if=stray.pdf of=disk.img bs=512 seek=84000 conv=notrunc status=none");
  for (size_t i = 0; i < disk.partitions.size(); ++i) {
    const SectorRun& sectors = disk.partitions[i].sectors;
    const std::string n = std::to_string(i + 1);
    dir.RunOrFail("dd if=disk.img of=p" + n + ".img bs=512 skip=" + std::to_string(sectors.first) +
                  " count=" + std::to_string(sectors.last - sectors.first + 1) + " status=none && mkdir p" + n);
  }
  dir.RunOrFail("mkdir whole");

  const CliResult whole = RunCli(dir, "rescue disk.img --out whole --dfxml whole.dfxml");
  ASSERT_EQ(whole.status, 0) << whole.err;
  std::vector<std::string> expected;
  for (const char* n : {"1", "2"}) {
    const CliResult own = RunCli(dir, std::string("rescue p") + n + ".img --out p" + n + " --quiet");
    ASSERT_EQ(own.status, 0) << own.err;
    const std::vector<std::string> lines = LinesOf(dir, std::string("p") + n + "/quenrift-report.json");
    ASSERT_EQ(lines.size(), 1u) << "only the deleted PDF: the live one is the file system's";
    EXPECT_NE(lines[0].find(" intact /_eleted.pdf -"), std::string::npos) << lines[0];
    expected.push_back(lines[0].substr(0, lines[0].size() - 1) + "partition " + n);
  }
  dir.RunOrFail("sha256sum stray.pdf | cut -c1-64 | tr -d '\\n' >stray.sha");
  expected.insert(expected.begin() + 1, TextOf(dir, "stray.sha") + " intact - stretch 83968-86015");
  // Each part with the file system read in it and the PDFs it gave.
  for (const char* part : {"None [0, 2047] - 0", "1 [2048, 83967] fat32 1", "None [83968, 86015] - 1",
                           "2 [86016, 94207] fat16 1", "None [94208, 131071] - 0"}) {
    expected.push_back(std::string("part ") + part);
  }

  const std::vector<std::string> lines = LinesOf(dir, "whole/quenrift-report.json");
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(RescuedIn(dir, "whole"), (std::set{disk.deletedPdfs[0], disk.deletedPdfs[1], stray}));
  EXPECT_NE(whole.out.find("Rescued file 3\n"), std::string::npos) << whole.out;
  EXPECT_NE(whole.err.find("file system fat32: "), std::string::npos) << whole.err;
  EXPECT_NE(whole.err.find("file system fat16: "), std::string::npos) << whole.err;
  if (DfxmlSchemaPath().empty()) GTEST_SKIP() << kNoDfxmlSchema;
  EXPECT_EQ(DfxmlSchemaErrors(dir, "whole.dfxml"), "");
}

// Ctrl-C while the first partition's PDFs are checked ends the whole run:
// the parts after it are not read, and what was written is reported stopped.
TEST(PartitionedRescue, CtrlCEndsTheWholeRunNotOnlyThePartAtWork) {
  ScratchDir dir;
  const WholeDiskImage disk = MakeTwoPartitionDiskImage(dir);
  // A deleted PDF of the first partition whose check takes seconds (4 GiB to
  // inflate): Ctrl-C comes while it runs.
  dir.WriteFile("endless.pdf", MakePdfWithStream(EndlessFlate(64), "FlateDecode"));
  const std::string drive = "-i disk.img@@" + std::to_string(disk.partitions[0].sectors.first * 512);
  dir.RunOrFail("mcopy " + drive + " endless.pdf ::/ && mdel " + drive + " ::/endless.pdf && mkdir out");

  const int status = dir.Run("export LC_ALL=C LANG=C; " + std::string(QUENRIFT_CLI) +
                             " rescue disk.img --out out >cli.out 2>cli.err & rescue=$!; "
                             "until ls out | grep -q PDF || ! kill -0 $rescue 2>/dev/null; do sleep 0.05; done; "
                             "kill -INT $rescue; wait $rescue");

  EXPECT_EQ(status, 130) << TextOf(dir, "cli.err");
  EXPECT_NE(TextOf(dir, "cli.out").find("Stopped before the end.\n"), std::string::npos) << TextOf(dir, "cli.out");
  EXPECT_NE(TextOf(dir, "cli.err").find("quenrift-cli: partition 1\n"), std::string::npos);
  EXPECT_EQ(TextOf(dir, "cli.err").find("partition 2"), std::string::npos) << TextOf(dir, "cli.err");
  EXPECT_EQ(RescuedIn(dir, "out").count(disk.deletedPdfs[1]), 0u);
  const std::string report = TextOf(dir, "out/quenrift-report.json");
  EXPECT_NE(report.find("\"stopped\":true"), std::string::npos) << report;
  const std::vector<std::string> lines = LinesOf(dir, "out/quenrift-report.json");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().rfind("part 1 [2048, 83967] fat32 ", 0), 0u) << lines.back();
}

struct OnlyCase {
  const char* name;
  WholeDiskImage (*make)(const ScratchDir&);
  const char* partitions;  // the --partition options
  std::vector<size_t> kept;  // the deleted PDFs that come back, by partition index
};

class OnlyPartitions : public ::testing::TestWithParam<OnlyCase> {};

// --partition keeps the run to the partitions named, and to nothing else of the disk.
TEST_P(OnlyPartitions, RescueOnlyTheNamedPartitions) {
  ScratchDir dir;
  const WholeDiskImage disk = GetParam().make(dir);
  dir.RunOrFail("mkdir out");

  const CliResult result = RunCli(dir, std::string("rescue disk.img --out out --quiet ") + GetParam().partitions);

  ASSERT_EQ(result.status, 0) << result.err;
  std::set<std::vector<uint8_t>> expected;
  std::vector<std::string> parts;
  for (const size_t index : GetParam().kept) {
    expected.insert(disk.deletedPdfs[index]);
    const SectorRun& sectors = disk.partitions[index].sectors;
    parts.push_back("part " + std::to_string(index + 1) + " [" + std::to_string(sectors.first) + ", " +
                    std::to_string(sectors.last) + "]");
  }
  EXPECT_EQ(RescuedIn(dir, "out"), expected);
  // After a line per file, the parts asked for and no other, in medium order.
  const std::vector<std::string> lines = LinesOf(dir, "out/quenrift-report.json");
  ASSERT_EQ(lines.size(), 2 * parts.size());
  for (size_t i = 0; i < parts.size(); ++i) {
    EXPECT_NE(lines[i].find(" intact /_eleted.pdf partition "), std::string::npos) << lines[i];
    EXPECT_EQ(lines[parts.size() + i].rfind(parts[i], 0), 0u) << lines[parts.size() + i];
  }
}

INSTANTIATE_TEST_SUITE_P(
    Disks, OnlyPartitions,
    testing::Values(OnlyCase{"second_of_two", MakeTwoPartitionDiskImage, "--partition 2", {1}},
                    OnlyCase{"logical_in_extended", MakeMbrDiskImage, "--partition 2", {1}},
                    OnlyCase{"both_in_any_order", MakeMbrDiskImage, "--partition 2 --partition 1", {0, 1}},
                    OnlyCase{"gpt", MakeGptDiskImage, "--partition 1", {0}}),
    [](const auto& info) { return std::string(info.param.name); });

// A GPT disk rescued whole: its partition's deleted PDF with its name, its
// live one left out.
TEST(PartitionedRescue, GptDiskIsRescuedPartitionByPartition) {
  ScratchDir dir;
  const WholeDiskImage disk = MakeGptDiskImage(dir);
  dir.RunOrFail("mkdir out");

  const CliResult result = RunCli(dir, "rescue disk.img --out out --quiet");

  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(RescuedIn(dir, "out"), std::set{disk.deletedPdfs[0]});
  const std::vector<std::string> lines = LinesOf(dir, "out/quenrift-report.json");
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines[0].find(" intact /_eleted.pdf partition 1"), std::string::npos) << lines[0];
}

// Asked of a disk, --partition must name partitions it lists and goes with no
// range of its own; asked of a volume it has no meaning. Nothing is written.
TEST(PartitionOption, UsageErrorsAreRefusedBeforeAnythingIsWritten) {
  ScratchDir dir;
  MakeMbrDiskImage(dir);
  dir.RunOrFail("mkfs.vfat -F 16 -C volume.img 16384 >/dev/null && mkdir out");
  const struct {
    const char* arguments;
    const char* said;
  } cases[] = {
      {"disk.img --partition 3", "--partition 3: disk.img has partitions 1, 2"},
      {"disk.img --partition 2 --partition 5", "--partition 5: disk.img has partitions 1, 2"},
      {"disk.img --partition 1 --first 2048", "--partition cannot be given with --first or --last"},
      {"disk.img --last 9000 --partition 1", "--partition cannot be given with --first or --last"},
      {"disk.img --partition 0", "--partition must be a partition number, not 0"},
      {"disk.img --partition one", "--partition must be a partition number, not one"},
      {"disk.img --partition 1 --partition 1", "--partition 1 is given twice"},
      // Told before the stretch ahead of the partition is rescued.
      {"disk.img --cluster 4K",
       "--cluster can only be chosen with --reason formatted or repartitioned (partition 1)"},
      {"disk.img --partition", "--partition needs a value"},
      {"volume.img --partition 1", "--partition needs a source with a partition table (volume.img holds none)"},
  };
  for (const auto& [arguments, said] : cases) {
    const CliResult result = RunCli(dir, std::string("rescue --out out --quiet ") + arguments);
    EXPECT_EQ(result.status, 2) << arguments;
    EXPECT_NE(result.err.find(said), std::string::npos) << arguments << ": " << result.err;
    EXPECT_TRUE(fs::is_empty(dir / "out")) << arguments;
  }
}

}  // namespace
}  // namespace quenrift
