#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "helpers/cli_runner.h"
#include "helpers/scratch_dir.h"
#include "helpers/whole_disk_image.h"

namespace quenrift {
namespace {

namespace fs = std::filesystem;

std::string SectorsText(const SectorRun& run) {
  return "sectors " + std::to_string(run.first) + " to " + std::to_string(run.last) + " (" +
         std::to_string(run.last - run.first + 1) + " sectors)";
}

// The rescued PDFs of a folder, by name, with their bytes.
std::map<std::string, std::vector<uint8_t>> RescuedIn(const ScratchDir& dir, const std::string& folder) {
  std::map<std::string, std::vector<uint8_t>> files;
  for (const auto& entry : fs::directory_iterator(dir / folder)) {
    if (entry.path().extension() == ".PDF") {
      files[entry.path().filename().string()] = ReadWholeFile(entry.path().string());
    }
  }
  return files;
}

struct TableCase {
  const char* name;
  WholeDiskImage (*make)(const ScratchDir&);
  const char* kind;  // as the library names the table
};

class PartitionedDisk : public testing::TestWithParam<TableCase> {};

TEST_P(PartitionedDisk, ProbeListsEveryPartitionWithItsFileSystemAndTheUnallocatedStretches) {
  ScratchDir dir;
  const WholeDiskImage disk = GetParam().make(dir);

  const CliResult text = RunCli(dir, "probe disk.img");
  const CliResult json = RunCli(dir, "probe disk.img --json");

  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find("File system:         OTHER (boot sector not recognised)\n"), std::string::npos);
  EXPECT_NE(text.out.find(std::string("Partition table:     ") + GetParam().kind + ", " +
                          std::to_string(disk.partitions.size()) + " partition"),
            std::string::npos)
      << text.out;
  for (size_t i = 0; i < disk.partitions.size(); ++i) {
    const WholeDiskImage::Part& part = disk.partitions[i];
    EXPECT_NE(text.out.find("  Partition " + std::to_string(i + 1) + ":       " + SectorsText(part.sectors) + ", " +
                            part.type + "; " + part.fs + ", clusters of 512 bytes\n"),
              std::string::npos)
        << text.out;
  }
  for (const SectorRun& stretch : disk.unallocated) {
    EXPECT_NE(text.out.find("  Unallocated:       " + SectorsText(stretch) + "\n"), std::string::npos) << text.out;
  }

  ASSERT_EQ(json.status, 0) << json.err;
  const SectorRun& first = disk.partitions[0].sectors;
  EXPECT_NE(json.out.find(std::string("\"partitionTable\":{\"kind\":\"") + GetParam().kind +
                          "\",\"partitions\":[{\"number\":1,\"firstSector\":" + std::to_string(first.first) +
                          ",\"lastSector\":" + std::to_string(first.last) + ",\"sectors\":" +
                          std::to_string(first.last - first.first + 1) + ",\"type\":\"" + disk.partitions[0].type +
                          "\",\"fs\":\"FAT\",\"fsKind\":0,\"bytesPerSector\":512,\"sectorsPerCluster\":1,"),
            std::string::npos)
      << json.out;
  EXPECT_NE(json.out.find("\"unallocated\":[{\"firstSector\":0,\"lastSector\":2047,\"sectors\":2048}"),
            std::string::npos)
      << json.out;
}

INSTANTIATE_TEST_SUITE_P(Tables, PartitionedDisk,
                         testing::Values(TableCase{"mbr", MakeMbrDiskImage, "dos"},
                                         TableCase{"gpt", MakeGptDiskImage, "gpt"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PartitionedDisk, VolumeWithoutPartitionTableProbesAsBefore) {
  ScratchDir dir;
  dir.RunOrFail("mkfs.vfat -F 16 -s 4 -C volume.img 16384 >/dev/null");

  const CliResult text = RunCli(dir, "probe volume.img");
  const CliResult json = RunCli(dir, "probe volume.img --json");

  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find("File system:         FAT\n"), std::string::npos) << text.out;
  EXPECT_EQ(text.out.find("Partition"), std::string::npos) << text.out;
  EXPECT_EQ(json.out.find("partitionTable"), std::string::npos) << json.out;
}

// A range that begins with a partition is read with the partition's file
// system: its live files are kept out and the deleted one gets its name.
TEST(PartitionedDisk, RangeFromAPartitionsFirstSectorReadsItsFileSystem) {
  ScratchDir dir;
  const WholeDiskImage disk = MakeFat32DiskImage(dir);
  dir.RunOrFail("mkdir whole partition");

  const CliResult whole = RunCli(dir, "rescue disk.img --out whole --no-check --quiet");
  const CliResult partition = RunCli(dir, "rescue disk.img --first 2048 --out partition --no-check --report r.json");

  ASSERT_EQ(whole.status, 0) << whole.err;
  ASSERT_EQ(partition.status, 0) << partition.err;
  EXPECT_NE(partition.err.find("file system fat32: "), std::string::npos) << partition.err;
  const auto rescued = RescuedIn(dir, "partition");
  ASSERT_EQ(rescued.size(), 1u);
  EXPECT_EQ(rescued.begin()->second, disk.deletedPdfs[0]);
  EXPECT_NE(partition.out.find(rescued.begin()->first + ": /_eleted.pdf\n"), std::string::npos) << partition.out;
  const std::vector<uint8_t> report = dir.ReadFile("r.json");
  EXPECT_NE(std::string(report.begin(), report.end()).find("\"geometryFrom\":\"boot sector\""), std::string::npos);
  // The whole disk is rescued partition by partition: the same file, nothing else.
  EXPECT_EQ(RescuedIn(dir, "whole"), rescued);
}

struct ContainerCase {
  const char* name;
  const char* convert;  // makes the image from disk.img
  const char* image;    // what the program is given
  const char* segment;  // a later file the image is read from
};

// An E01 of uncompressed chunks in segments of 1 MiB (13 files), and one of
// compressed chunks; a raw image in three pieces; a VMDK and a dynamic VHD.
constexpr ContainerCase kEwfSegments{"e01_segments", "ewfacquire -u -q -t disk -S 1MiB -c none disk.img >/dev/null",
                                     "disk.E01", "disk.E07"};
constexpr ContainerCase kEwfCompressed{"e01_compressed", "ewfacquire -u -q -t disk -c best disk.img >/dev/null",
                                       "disk.E01", ""};
constexpr ContainerCase kSplit{"split", "split -d -a 3 --numeric-suffixes=1 -b 5M disk.img disk.raw.",
                               "disk.raw.001", "disk.raw.003"};
constexpr ContainerCase kVmdk{"vmdk", "qemu-img convert -f raw -O vmdk disk.img disk.vmdk", "disk.vmdk", ""};
constexpr ContainerCase kVhd{"vhd", "qemu-img convert -f raw -O vpc -o force_size=on disk.img disk.vhd", "disk.vhd",
                             ""};

std::string CaseName(const testing::TestParamInfo<ContainerCase>& info) { return info.param.name; }

class ContainerImage : public testing::TestWithParam<ContainerCase> {};

// The same disk acquired or converted by the tools that make such images:
// every byte of it comes back through the image layer, so the PDFs rescued
// are those of the raw image, byte for byte.
TEST_P(ContainerImage, RescueGivesTheSameFilesAsTheRawImage) {
  ScratchDir dir;
  const WholeDiskImage disk = MakeMbrDiskImage(dir);
  dir.RunOrFail(GetParam().convert);
  dir.RunOrFail("mkdir raw layered");

  const CliResult raw = RunCli(dir, "rescue disk.img --out raw --quiet");
  const CliResult layered = RunCli(dir, std::string("rescue ") + GetParam().image + " --out layered --quiet");
  const CliResult probe = RunCli(dir, std::string("probe ") + GetParam().image);

  ASSERT_EQ(raw.status, 0) << raw.err;
  ASSERT_EQ(layered.status, 0) << layered.err;
  const auto rescued = RescuedIn(dir, "raw");
  // Both deleted PDFs, each read with its partition's file system, which keeps the live ones out.
  EXPECT_EQ(rescued.size(), 2u);
  EXPECT_EQ(RescuedIn(dir, "layered"), rescued);
  EXPECT_EQ(layered.out, raw.out);
  EXPECT_NE(probe.out.find("Sectors:             24576 (last sector 24575)\n"), std::string::npos) << probe.out;
  EXPECT_NE(probe.out.find("  Partition 2:       " + SectorsText(disk.partitions[1].sectors)), std::string::npos)
      << probe.out;
}

INSTANTIATE_TEST_SUITE_P(Formats, ContainerImage, testing::Values(kEwfSegments, kEwfCompressed, kSplit, kVmdk, kVhd),
                         CaseName);

class SegmentedImage : public testing::TestWithParam<ContainerCase> {};

// A link in the target folder to any file the image is read from would be
// written through: the run is refused before it writes anything.
TEST_P(SegmentedImage, TargetHoldingALaterSegmentIsRefused) {
  ScratchDir dir;
  MakeMbrDiskImage(dir);
  dir.RunOrFail(GetParam().convert);
  dir.RunOrFail(std::string("mkdir out && ln ") + GetParam().segment + " out/TEST_0000000.PDF");

  const CliResult result = RunCli(dir, std::string("rescue ") + GetParam().image + " --out out --quiet");

  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find(std::string("out/TEST_0000000.PDF is the source ") + GetParam().image),
            std::string::npos)
      << result.err;
  EXPECT_EQ(RescuedIn(dir, "out").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Formats, SegmentedImage, testing::Values(kEwfSegments, kSplit), CaseName);

}  // namespace
}  // namespace quenrift
