// Volumes made by the real formatting tools, opened as image files: the open
// must find the layout the tool reports for what it made.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "helpers/scratch_dir.h"
#include "source/source_volume.h"

namespace quenrift {
namespace {

// The layout that mkfs.vfat -v prints for the volume it made.
struct FatLayout {
  // Zero stands for a value not found in the report, since Number returns 0 on a miss.
  uint32_t bytesPerSector = 0;
  uint32_t numberOfFats = 0;
  uint32_t sectorsPerCluster = 0;
  uint32_t fatSize = 0;
  uint32_t reservedSectors = 0;
  uint32_t rootDirectorySectors = 0;  // none on FAT32
};

// Returns the first capture group of the first match anywhere in the text. A missing required
// value is a non-fatal failure and yields 0, so the remaining fields are still parsed and
// reported; a caller that divides by the result must rule out 0 first.
uint32_t Number(const std::string& text, const std::string& pattern, bool required = true) {
  std::smatch match;
  if (!std::regex_search(text, match, std::regex(pattern))) {
    if (required) ADD_FAILURE() << "no \"" << pattern << "\" in:\n" << text;
    return 0;
  }
  return static_cast<uint32_t>(std::stoul(match[1]));
}

FatLayout ParseMkfsReport(const std::string& report) {
  FatLayout layout;
  layout.bytesPerSector = Number(report, R"(logical sector size is (\d+))");
  // The count is the captured number and the FAT width is only skipped over: "filesystem has 2
  // 16-bit FATs" gives 2, not 16.
  layout.numberOfFats = Number(report, R"(filesystem has (\d+) \d+-bit FATs?)");
  layout.sectorsPerCluster = Number(report, R"((\d+) sectors? per cluster)");
  layout.fatSize = Number(report, R"(FAT size is (\d+) sectors?)");
  layout.reservedSectors = Number(report, R"(There (?:is|are) (\d+) reserved sectors?)");
  // Optional, because a FAT32 root directory lives in ordinary clusters. The 0 returned then adds
  // nothing to the first data sector.
  layout.rootDirectorySectors = Number(report, R"(Root directory contains \d+ slots and uses (\d+) sectors)", false);
  return layout;
}

// A file that can't be opened reads as empty text, which then shows up as a failure in Number for
// each required pattern.
std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct FatCase {
  const char* name;
  const char* options;  // for mkfs.vfat, besides -v -C
  int kibibytes;        // size of the image made
  // Kept below the sector size of its row, so that it adds exactly one sector to the count, or
  // none when 0.
  int extraBytes;       // appended afterwards: a trailing partial sector
  uint8_t fsKind;
};

// The sizes are whole numbers of sectors in each row, so a partial sector at the end can come only
// from extraBytes. The names become test names and must stay unique, with letters and digits only.
const FatCase kFatCases[] = {
    {"Fat12Floppy", "-F 12 -s 1 -S 512", 1440, 0, kFsFat},
    {"Fat12Unaligned8Sectors", "-a -F 12 -s 8 -S 512", 4000, 100, kFsFat},
    {"Fat12OneFat2048ByteSectors", "-a -F 12 -f 1 -s 2 -S 2048", 8000, 0, kFsFat},
    {"Fat16Aligned1024ByteSectors", "-F 16 -s 4 -S 1024", 20000, 1023, kFsFat},
    {"Fat16Unaligned16Sectors", "-a -F 16 -s 16 -S 512", 40000, 0, kFsFat},
    {"Fat16Unaligned64SectorsOddReserved", "-a -F 16 -s 64 -R 3 -S 512", 200000, 0, kFsFat},
    {"Fat16Unaligned2048ByteSectors", "-a -F 16 -s 2 -S 2048", 30000, 2047, kFsFat},
    {"Fat16With4096ByteSectors", "-a -F 16 -s 1 -S 4096", 40000, 4000, kFsFat},
    {"Fat32OneSectorClusters", "-F 32 -s 1 -S 512", 40000, 0, kFsFat32},
    {"Fat32Unaligned8Sectors", "-a -F 32 -s 8 -S 512", 40000, 511, kFsFat32},
    {"Fat32Unaligned1024ByteSectors", "-a -F 32 -s 4 -S 1024", 60000, 0, kFsFat32},
    {"Fat32Unaligned4096ByteSectors", "-a -F 32 -s 2 -S 4096", 300000, 0, kFsFat32},
    {"Fat32Unaligned64Sectors", "-a -F 32 -s 64 -S 512", 70000, 0, kFsFat32},
};

class RealFatVolume : public testing::TestWithParam<FatCase> {};

TEST_P(RealFatVolume, OpensWithTheLayoutTheToolReports) {
  const FatCase& c = GetParam();
  ScratchDir dir;
  // With -C the tool creates the image itself, and the size argument counts units of 1024 bytes.
  // The verbose report goes to a file so that it can be parsed afterwards.
  dir.RunOrFail(std::string("mkfs.vfat -v -C ") + c.options + " volume.img " + std::to_string(c.kibibytes) +
                " >report.txt");
  // Growing the file after formatting leaves the tail outside the volume the tool described, so
  // the expected last sector must come from the file size and not from the report.
  if (c.extraBytes != 0) dir.RunOrFail("truncate -s +" + std::to_string(c.extraBytes) + " volume.img");
  const FatLayout layout = ParseMkfsReport(ReadText(dir / "report.txt"));
  // Both values are divisors below. Number has only noted a failure and returned 0 if one is
  // missing, so the test has to stop here.
  ASSERT_NE(layout.bytesPerSector, 0u);
  ASSERT_NE(layout.sectorsPerCluster, 0u);
  const int64_t fileBytes = static_cast<int64_t>(std::filesystem::file_size(dir / "volume.img"));

  SourceVolume source;
  const OpenOutcome outcome = source.OpenImage(dir / "volume.img");
  ASSERT_TRUE(outcome.ok()) << outcome.detail;
  EXPECT_TRUE(outcome.recognised);
  const VolumeGeometry& detected = source.detectedGeometry;
  // The data area follows the reserved sectors, the FAT copies and the fixed root directory. For
  // example, 1 reserved sector, 2 FATs of 9 sectors and 14 root sectors put it at sector 33.
  const uint32_t firstDataSector =
      layout.reservedSectors + layout.numberOfFats * layout.fatSize + layout.rootDirectorySectors;
  EXPECT_EQ(detected.fsKind, c.fsKind);
  EXPECT_EQ(detected.bytesPerSector, layout.bytesPerSector);
  EXPECT_EQ(detected.sectorsPerCluster, layout.sectorsPerCluster);
  // The offset is where the data area falls in a cluster grid counted from sector 0: a first data
  // sector of 33 with 8 sectors per cluster gives 33 % 8 = 1.
  EXPECT_EQ(detected.alignOffset, static_cast<int32_t>(firstDataSector % layout.sectorsPerCluster));
  // A trailing partial sector counts as a whole one, read padded with zeros.
  EXPECT_EQ(detected.lastSector, (fileBytes + layout.bytesPerSector - 1) / layout.bytesPerSector - 1);
  // A recognised open also puts the detected geometry in force, with no further step by the
  // caller.
  EXPECT_EQ(source.activeGeometry, detected);
  EXPECT_EQ(source.sourceName(), dir / "volume.img");
}

INSTANTIATE_TEST_SUITE_P(MkfsVfat, RealFatVolume, testing::ValuesIn(kFatCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A plain test may share the fixture's name because the parameterised suite is registered under
// the prefix MkfsVfat/.
TEST(RealFatVolume, AlignedLayoutsStartClustersAtZeroAndUnalignedOnesNeedNot) {
  // Guards the table above: without -a the tool aligns the data area to the
  // cluster, with -a it does not, so both kinds of alignment are exercised.
  ScratchDir dir;
  dir.RunOrFail("mkfs.vfat -C -F 16 -s 16 aligned.img 40000 && mkfs.vfat -a -C -F 16 -s 16 unaligned.img 40000");
  // One object opens both images in turn, so the second check also needs the new open to replace
  // the geometry of the first.
  SourceVolume source;
  ASSERT_TRUE(source.OpenImage(dir / "aligned.img").recognised);
  EXPECT_EQ(source.detectedGeometry.alignOffset, 0);
  ASSERT_TRUE(source.OpenImage(dir / "unaligned.img").recognised);
  EXPECT_NE(source.detectedGeometry.alignOffset, 0);
}

struct NtfsCase {
  uint32_t bytesPerSector;
  uint32_t clusterBytes;
  int extraBytes;
};

// Each cluster size is a multiple of its sector size. The test names are built from these two
// numbers alone, so two rows that differ only in extraBytes would clash.
const NtfsCase kNtfsCases[] = {
    {512, 512, 0}, {512, 4096, 1000}, {1024, 8192, 0}, {2048, 65536, 2047}, {4096, 4096, 0}, {4096, 65536, 4095},
};

class RealNtfsVolume : public testing::TestWithParam<NtfsCase> {};

TEST_P(RealNtfsVolume, OpensWithTheSectorAndClusterSizeAskedFor) {
  const NtfsCase& c = GetParam();
  ScratchDir dir;
  // Here the file must exist before the tool runs, so the partial sector is already there when the
  // volume is made. Adding 0 bytes leaves the size as it is.
  dir.RunOrFail("truncate -s 16M volume.img && truncate -s +" + std::to_string(c.extraBytes) + " volume.img");
  // -F makes the tool accept a regular file in place of a block device, and -f skips the slow
  // zeroing of the volume.
  dir.RunOrFail("mkntfs -F -f -q -s " + std::to_string(c.bytesPerSector) + " -c " + std::to_string(c.clusterBytes) +
                " volume.img");
  const int64_t fileBytes = static_cast<int64_t>(std::filesystem::file_size(dir / "volume.img"));

  SourceVolume source;
  const OpenOutcome outcome = source.OpenImage(dir / "volume.img");
  ASSERT_TRUE(outcome.ok()) << outcome.detail;
  EXPECT_TRUE(outcome.recognised);
  const VolumeGeometry& detected = source.detectedGeometry;
  EXPECT_EQ(detected.fsKind, kFsNtfs);
  EXPECT_EQ(detected.bytesPerSector, c.bytesPerSector);
  EXPECT_EQ(detected.sectorsPerCluster, c.clusterBytes / c.bytesPerSector);
  // NTFS counts its clusters from the first sector of the volume, so the grid has no offset
  // whatever the sizes.
  EXPECT_EQ(detected.alignOffset, 0);
  // With 2048-byte sectors, 16 MiB is 8192 sectors; the 2047 extra bytes make one more, so the
  // last sector is 8192.
  EXPECT_EQ(detected.lastSector, (fileBytes + c.bytesPerSector - 1) / c.bytesPerSector - 1);
}

INSTANTIATE_TEST_SUITE_P(Mkntfs, RealNtfsVolume, testing::ValuesIn(kNtfsCases), [](const auto& info) {
  return "Sector" + std::to_string(info.param.bytesPerSector) + "Cluster" + std::to_string(info.param.clusterBytes);
});

struct ExfatCase {
  const char* name;
  const char* options;  // for mkfs.exfat
};

// Aligned to the default boundary, and packed so close that the clusters
// begin part-way into the cluster grid counted from the first sector.
const ExfatCase kExfatCases[] = {
    {"Clusters4KAligned", "-c 4096"},
    {"Clusters8KUnaligned", "-c 8192 -b 1024"},
    {"Clusters128K", "-c 131072"},
};

class RealExfatVolume : public testing::TestWithParam<ExfatCase> {};

TEST_P(RealExfatVolume, OpensWithTheLayoutTheToolReports) {
  ScratchDir dir;
  // mkfs.exfat reports little of the layout in a fixed form, so dump.exfat reads it back from the
  // finished image; both its output streams go into the report.
  dir.RunOrFail(std::string("truncate -s 32M volume.img && mkfs.exfat ") + GetParam().options +
                " volume.img >/dev/null && dump.exfat volume.img >report.txt 2>&1");
  const std::string report = ReadText(dir / "report.txt");
  const uint32_t heap = Number(report, R"(Cluster Heap Offset \(sector offset\):\s+(\d+))");
  // The report gives the power of two: 3 bits mean 1 << 3 = 8 sectors, or 4096 bytes. A missing
  // line leaves 1, so the remainder taken below never divides by zero.
  const uint32_t sectorsPerCluster = uint32_t{1} << Number(report, R"(Sector per Cluster bits:\s+(\d+))");

  SourceVolume source;
  const OpenOutcome outcome = source.OpenImage(dir / "volume.img");
  ASSERT_TRUE(outcome.ok()) << outcome.detail;
  EXPECT_TRUE(outcome.recognised);
  const VolumeGeometry& detected = source.detectedGeometry;
  EXPECT_EQ(detected.fsKind, kFsExfat);
  EXPECT_EQ(detected.bytesPerSector, 512u);
  EXPECT_EQ(detected.sectorsPerCluster, sectorsPerCluster);
  EXPECT_EQ(detected.alignOffset, static_cast<int32_t>(heap % sectorsPerCluster));
}

INSTANTIATE_TEST_SUITE_P(MkfsExfat, RealExfatVolume, testing::ValuesIn(kExfatCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RealExfatVolume, TheUnalignedCaseIsUnaligned) {
  // Guards the table above: both kinds of alignment are exercised.
  ScratchDir dir;
  // These options repeat the Clusters8KUnaligned row, so a change to that row has to be made here
  // too.
  dir.RunOrFail("truncate -s 32M volume.img && mkfs.exfat -c 8192 -b 1024 volume.img >/dev/null");
  SourceVolume source;
  ASSERT_TRUE(source.OpenImage(dir / "volume.img").recognised);
  EXPECT_NE(source.detectedGeometry.alignOffset, 0);
}

struct ExtCase {
  const char* tool;
  uint32_t blockSize;
};

// ext4 appears twice, which works only because the block sizes differ: tool and block size
// together form the test name.
const ExtCase kExtCases[] = {{"mkfs.ext2", 1024}, {"mkfs.ext3", 2048}, {"mkfs.ext4", 4096}, {"mkfs.ext4", 1024}};

class RealExtVolume : public testing::TestWithParam<ExtCase> {};

// An ext volume has no boot sector; its superblock gives the block size, and
// blocks are counted from the first byte.
TEST_P(RealExtVolume, OpensWithOneClusterABlock) {
  const ExtCase& c = GetParam();
  ScratchDir dir;
  dir.RunOrFail("truncate -s 16M volume.img && " + std::string(c.tool) + " -q -b " + std::to_string(c.blockSize) +
                " volume.img");
  SourceVolume source;
  const OpenOutcome outcome = source.OpenImage(dir / "volume.img");
  ASSERT_TRUE(outcome.ok()) << outcome.detail;
  EXPECT_TRUE(outcome.recognised);
  const VolumeGeometry& detected = source.detectedGeometry;
  EXPECT_EQ(detected.fsKind, kFsExt);
  EXPECT_EQ(detected.bytesPerSector, 512u);
  // The sector size stays 512 whatever the block size, so a 4096-byte block becomes a cluster of 8
  // sectors.
  EXPECT_EQ(detected.sectorsPerCluster, c.blockSize / 512);
  EXPECT_EQ(detected.alignOffset, 0);
  // 16 MiB holds 2048 sectors of 512 bytes per MiB, 32768 in all, so the last is 32767.
  EXPECT_EQ(detected.lastSector, 16 * 2048 - 1);
}

// substr(5) drops "mkfs.", because a dot is not allowed in a test name: the last row becomes
// ext4Blocks1024.
INSTANTIATE_TEST_SUITE_P(Mke2fs, RealExtVolume, testing::ValuesIn(kExtCases), [](const auto& info) {
  return std::string(info.param.tool).substr(5) + "Blocks" + std::to_string(info.param.blockSize);
});

}  // namespace
}  // namespace quenrift
