#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "carvers/pdf.h"
#include "helpers/cli_runner.h"
#include "helpers/kind_files.h"
#include "helpers/pdf_maker.h"
#include "helpers/raw_image.h"
#include "helpers/scratch_dir.h"

namespace quenrift {
namespace {

constexpr size_t kSector = 512;
constexpr size_t kCluster = 8 * kSector;

// A medium with no file system: 4 KiB clusters beginning at sector 5, twenty
// PDFs one every third cluster, and one PDF in two pieces around a PNG:
// twenty-two file starts.
std::vector<uint8_t> RawMediumWithFourKiBClusters(const ScratchDir& tools, std::vector<uint8_t>& splitPdf) {
  RawImage image(kCluster);
  std::vector<uint8_t> lead(5 * kSector, 0);
  std::vector<uint8_t> bytes = lead;
  for (uint32_t i = 0; i < 20; ++i) {
    image.Append(MakeSimplePdf(100 + i, 6000));
    image.Append({0});
  }
  splitPdf = MakeSimplePdf(7, 20000);
  image.Append(Slice(splitPdf, 0, 2 * kCluster));
  image.Append(MakeKindFile(tools, "png"));
  image.Append(Slice(splitPdf, 2 * kCluster, splitPdf.size()));
  const std::vector<uint8_t> clusters = image.Finish(4);
  bytes.insert(bytes.end(), clusters.begin(), clusters.end());
  return bytes;
}

std::string Text(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

TEST(ClusterLayoutCli, RawMediumIsCarvedInTheLayoutItsFileStartsPointTo) {
  ScratchDir scratch;
  ScratchDir tools;
  std::vector<uint8_t> splitPdf;
  scratch.WriteFile("raw.img", RawMediumWithFourKiBClusters(tools, splitPdf));
  scratch.RunOrFail("mkdir guessed chosen");

  const CliResult guessed = RunCli(scratch, "rescue raw.img --out guessed --report guessed.json");
  ASSERT_EQ(guessed.status, 0) << guessed.err;
  EXPECT_NE(guessed.err.find("clusters of 4K beginning at sector 5 modulo 8, as 22 of 22 file starts agree"),
            std::string::npos)
      << guessed.err;
  const std::string report = Text(scratch.ReadFile("guessed.json"));
  EXPECT_NE(report.find("\"inferredClusters\":{\"sectorsPerCluster\":8,\"alignment\":5,\"agreeingStarts\":22,"
                        "\"countedStarts\":22,\"used\":true}"),
            std::string::npos)
      << report;
  const std::string splitName = PdfFileName(static_cast<int64_t>(5 * kSector + 60 * kCluster));
  EXPECT_EQ(scratch.ReadFile("guessed/" + splitName), splitPdf);

  // The same files, byte for byte, as when the user knows the cluster size.
  ASSERT_EQ(RunCli(scratch, "rescue raw.img --out chosen --cluster 4K --quiet --report chosen.json").status, 0);
  EXPECT_EQ(scratch.Run("diff -r guessed chosen"), 0);

  const CliResult probe = RunCli(scratch, "probe raw.img");
  ASSERT_EQ(probe.status, 0) << probe.err;
  // One cluster size, the one a rescue carves in, and where it comes from.
  EXPECT_NE(probe.out.find("Cluster size:        4K (8 sectors), read off the file starts: clusters of 4K beginning "
                           "at sector 5 modulo 8, as 22 of 22 file starts agree\n"
                           "Clusters begin at:   sector 5 modulo 8\n"),
            std::string::npos)
      << probe.out;
  EXPECT_EQ(probe.out.find("Sectors per cluster"), std::string::npos) << probe.out;
  const CliResult json = RunCli(scratch, "probe --json raw.img");
  EXPECT_NE(json.out.find("\"sectorsPerCluster\":8,\"alignOffset\":5,\"clusterSizeFrom\":\"file starts\","
                          "\"fileSystem\":\"OTHER\""),
            std::string::npos)
      << json.out;
}

TEST(ClusterLayoutCli, MediumWithFewFileStartsKeepsOneSectorClusters) {
  ScratchDir scratch;
  RawImage image(kSector);
  image.AppendNoise(3, 1);
  image.Append(MakeSimplePdf(1, 3000));
  scratch.WriteFile("raw.img", image.Finish(8));
  scratch.RunOrFail("mkdir out");
  const CliResult result = RunCli(scratch, "rescue raw.img --out out --report report.json");
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(Text(scratch.ReadFile("report.json")).find("inferredClusters"), std::string::npos);
  EXPECT_NE(RunCli(scratch, "probe raw.img")
                .out.find("Cluster size:        512 (1 sector), the default: no boot sector, and too few file starts "
                          "agree on a layout\n"),
            std::string::npos);
}

TEST(ClusterLayoutCli, ClusterSizeLargerThanTheBootSectorsIsAWarningNamingIt) {
  ScratchDir scratch;
  scratch.RunOrFail("mkfs.vfat -F 16 -s 4 -C volume.img 32768 >/dev/null && mkdir out");
  const CliResult larger = RunCli(scratch, "rescue volume.img --out out --reason formatted --cluster 8K --quiet");
  EXPECT_EQ(larger.status, 0) << larger.err;
  EXPECT_NE(larger.err.find("warning: --cluster 8K is larger than the 2K clusters its boot sector gives"),
            std::string::npos)
      << larger.err;
  const CliResult same = RunCli(scratch, "rescue volume.img --out out --reason formatted --cluster 2K --quiet");
  EXPECT_EQ(same.err.find("warning"), std::string::npos) << same.err;
}

// A quick format writes a new empty file system with the geometry of the old
// one. On a volume with 1 KiB clusters whose PDFs lie in pieces between other
// files, saying it was formatted gives what saying its files were deleted
// gives: the boot sector's cluster size is kept, not a default for the size.
TEST(ClusterLayoutCli, FormattedKeepsTheBootSectorsClusterSize) {
  ScratchDir scratch;
  scratch.RunOrFail("mkfs.vfat -F 32 -s 2 -C volume.img 67584 >/dev/null");
  std::string small;
  for (int i = 0; i < 40; ++i) {
    const std::string name = "s" + std::to_string(i) + ".txt";
    scratch.WriteFile(name, std::vector<uint8_t>(1000, static_cast<uint8_t>('a' + i % 26)));
    small += " " + name;
  }
  // The small files, then one that fills the rest of the volume: once every
  // other small file is deleted, the PDFs can only go into their 1 KiB holes.
  scratch.RunOrFail("mcopy -i volume.img" + small + " ::/ && free=$(minfo -i volume.img :: | "
                    "sed -n 's/^free clusters=\\([0-9]*\\).*/\\1/p') && head -c $((free * 1024)) /dev/zero > fill && "
                    "mcopy -i volume.img fill ::/");
  for (int i = 0; i < 40; i += 2) scratch.RunOrFail("mdel -i volume.img ::/s" + std::to_string(i) + ".txt");
  for (uint32_t seed = 1; seed <= 3; ++seed) {
    scratch.WriteFile("p" + std::to_string(seed) + ".pdf", MakeRealPdf(scratch.path(), seed, 1, 3000));
    scratch.RunOrFail("mcopy -i volume.img p" + std::to_string(seed) + ".pdf ::/");
  }
  scratch.RunOrFail("mkfs.vfat -F 32 -s 2 volume.img >/dev/null && mkdir deleted formatted");

  std::map<std::string, std::multiset<std::vector<uint8_t>>> rescued;
  std::map<std::string, std::string> counts;
  for (const std::string reason : {"deleted", "formatted"}) {
    SCOPED_TRACE(reason);
    const CliResult result = RunCli(scratch, "rescue volume.img --out " + reason + " --reason " + reason +
                                                 " --no-salvage --quiet --report " + reason + ".json");
    ASSERT_EQ(result.status, 0) << result.err;
    counts[reason] = result.out.substr(0, result.out.find('\n', result.out.find('\n') + 1));
    for (const auto& entry : std::filesystem::directory_iterator(scratch / reason)) {
      rescued[reason].insert(ReadWholeFile(entry.path().string()));
    }
    const std::string report = Text(scratch.ReadFile(reason + ".json"));
    EXPECT_NE(report.find("\"sectorsPerCluster\":2,\"geometryFrom\":\"boot sector\""), std::string::npos) << report;
  }
  EXPECT_EQ(counts["deleted"].rfind("Rescued file 3\n", 0), 0u) << counts["deleted"];
  EXPECT_EQ(counts["formatted"], counts["deleted"]);
  EXPECT_TRUE(rescued["formatted"] == rescued["deleted"]);
}

}  // namespace
}  // namespace quenrift
