/*
 * Builds boot sectors in memory and checks which ones the probe recognises and what geometry it
 * takes from them. Two tables drive the FAT and NTFS tests: one lists sectors that must fill the
 * geometry, the other sectors that must leave it as it was. Separate tests cover a medium that is
 * too short or cannot be read, and how few bytes the probe needs. The exFAT cases take another
 * path: their sectors are written byte by byte and handed straight to ProbeBootSectorBytes, with
 * no volume in between.
 */
#include "source/boot_probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "helpers/boot_sector.h"
#include "platform/memory_volume.h"

namespace quenrift {
namespace {

struct ProbeCase {
  const char* name;
  BootSectorFields fields;
  uint32_t bytesPerSector;
  uint32_t sectorsPerCluster;
  // For FAT this is the first sector of the data area modulo sectorsPerCluster, so it lies between
  // 0 and sectorsPerCluster - 1.
  int32_t alignOffset;
  uint8_t fsKind;
};

// A root entry takes 32 bytes, so changing their number moves the start of the data area, and
// alignOffset with it, while both sizes stay the same.
BootSectorFields Fat16With(uint16_t rootEntries) {
  BootSectorFields fields = ExampleFat16();
  fields.rootEntries = rootEntries;
  return fields;
}

// The 16-bit FAT size holds a decoy. With 38 reserved sectors, a probe that used it would get 38 +
// 2 * 77 = 192, which is 0 modulo 8, where the table expects 6.
BootSectorFields Fat32(uint16_t reserved, uint32_t fatSize, uint8_t sectorsPerCluster) {
  return {.fat32Type = "FAT32   ", .bytesPerSector = 512, .sectorsPerCluster = sectorsPerCluster,
          .reservedSectors = reserved, .numberOfFats = 2, .fatSize16 = 77, .fatSize32 = fatSize};
}

// Works on a copy and leaves the sizes alone, so a different outcome can only come from the three
// texts.
BootSectorFields Renamed(BootSectorFields fields, const char* oemName, const char* fatType, const char* fat32Type) {
  fields.oemName = oemName;
  fields.fatType = fatType;
  fields.fat32Type = fat32Type;
  return fields;
}

// The two rows that carry an NTFS name beside a FAT text pin the order of the tests: taken as NTFS
// they would give offset 0 instead of 24 or 6. In the 8192-byte row the root directory needs 512 *
// 32 / 8192 = 2 sectors, hence the 2 in its sum.
const ProbeCase kRecognised[] = {
    // 4 + 2 * 250 + 512 * 32 / 512 = 536; 536 mod 64 = 24.
    {"Fat16DataAreaAt536", ExampleFat16(), 512, 64, 24, kFsFat},
    {"Fat12SameLayout", Renamed(ExampleFat16(), "", "FAT12   ", ""), 512, 64, 24, kFsFat},
    // 17 root entries fill 544 bytes: the term is truncated to 1 sector, so 4 + 500 + 1 = 505.
    {"RootDirectoryTermTruncated", Fat16With(17), 512, 64, 505 % 64, kFsFat},
    // The 16-bit FAT size (77) is ignored: 38 + 2 * 1000 = 2038; 2038 mod 8 = 6.
    {"Fat32UsesThe32BitFatSize", Fat32(38, 1000, 8), 512, 8, 6, kFsFat32},
    {"Fat32CountsRootEntriesToo", [] { auto f = Fat32(38, 1000, 8); f.rootEntries = 16; return f; }(), 512, 8, 7,
     kFsFat32},
    // 32 + 2 * 0xFFFFFFFF wraps to 30 in 32 bits; 30 mod 3 = 0 (unwrapped it would be 2).
    {"Fat32SumWrapsIn32Bits", Fat32(32, 0xFFFFFFFF, 3), 512, 3, 0, kFsFat32},
    {"NtfsAlwaysAlignedAtZero", Ntfs(512, 8), 512, 8, 0, kFsNtfs},
    {"NtfsWith4096ByteSectors", Ntfs(4096, 1), 4096, 1, 0, kFsNtfs},
    {"FatTestedBeforeNtfs", Renamed(ExampleFat16(), "NTFS    ", "FAT16   ", ""), 512, 64, 24, kFsFat},
    {"Fat32TestedBeforeNtfs", Renamed(Fat32(38, 1000, 8), "NTFS    ", "", "FAT32   "), 512, 8, 6, kFsFat32},
    // A power-of-two sector above what the program reads is still a volume; the open refuses it.
    {"LargeSectorStillRecognised", [] { auto f = ExampleFat16(); f.bytesPerSector = 8192; return f; }(), 8192, 64,
     (4 + 500 + 2) % 64, kFsFat},
};

class ProbeRecognises : public testing::TestWithParam<ProbeCase> {};

TEST_P(ProbeRecognises, FillsTheProbedFields) {
  const ProbeCase& c = GetParam();
  MemoryVolume volume(MediumWithBootSector(c.fields));
  VolumeGeometry detected;
  // Set before the probe runs, so that the last check can tell whether the probe overwrote it.
  detected.lastSector = 1234;
  ASSERT_TRUE(ProbeBootSector(volume, detected));
  EXPECT_EQ(detected.bytesPerSector, c.bytesPerSector);
  EXPECT_EQ(detected.sectorsPerCluster, c.sectorsPerCluster);
  EXPECT_EQ(detected.alignOffset, c.alignOffset);
  EXPECT_EQ(detected.fsKind, c.fsKind);
  EXPECT_EQ(detected.lastSector, 1234) << "the sector count is the open's business";
}

// The case's name becomes part of the test's name, so names must be unique within a table and hold
// only letters and digits.
INSTANTIATE_TEST_SUITE_P(BootSectors, ProbeRecognises, testing::ValuesIn(kRecognised),
                         [](const auto& info) { return std::string(info.param.name); });

struct RefusalCase {
  const char* name;
  BootSectorFields fields;
};

// Keeps the type text of the given fields, so a refusal must come from the sizes and not from an
// unknown file system.
BootSectorFields WithSizes(BootSectorFields fields, uint16_t bytesPerSector, uint8_t sectorsPerCluster) {
  fields.bytesPerSector = bytesPerSector;
  fields.sectorsPerCluster = sectorsPerCluster;
  return fields;
}

// The FAT offset needs a division by bytesPerSector and a remainder by sectorsPerCluster, so a
// zero in either has no result. The NTFS rows show that the size rules hold there too, although
// its offset is 0 anyway.
const RefusalCase kRefused[] = {
    {"NoTypeText", Renamed(ExampleFat16(), "", "", "")},
    {"TypeTextWithoutTrailingSpaces", Renamed(ExampleFat16(), "", "FAT16", "")},
    {"TypeTextInLowerCase", Renamed(ExampleFat16(), "ntfs    ", "fat16   ", "fat32   ")},
    {"Fat16ZeroBytesPerSector", WithSizes(ExampleFat16(), 0, 64)},
    {"Fat16ZeroSectorsPerCluster", WithSizes(ExampleFat16(), 512, 0)},
    {"Fat32ZeroBytesPerSector", WithSizes(Fat32(32, 1000, 8), 0, 8)},
    {"Fat32ZeroSectorsPerCluster", WithSizes(Fat32(32, 1000, 8), 512, 0)},
    {"NtfsZeroBytesPerSector", Ntfs(0, 8)},
    {"NtfsZeroSectorsPerCluster", Ntfs(512, 0)},
    {"SectorBelow512Bytes", WithSizes(ExampleFat16(), 256, 64)},
    {"SectorNotAPowerOfTwo", WithSizes(ExampleFat16(), 520, 64)},
    {"NtfsSectorNotAPowerOfTwo", Ntfs(3000, 1)},
};

class ProbeRefuses : public testing::TestWithParam<RefusalCase> {};

TEST_P(ProbeRefuses, LeavesTheGeometryAlone) {
  MemoryVolume volume(MediumWithBootSector(GetParam().fields));
  // The sizes 2048 and 4 occur in no refused row, so a probe that stored a size before it refused
  // would fail the comparison below.
  VolumeGeometry detected{.bytesPerSector = 2048, .lastSector = 9, .sectorsPerCluster = 4, .alignOffset = 3,
                          .fsKind = kFsNtfs};
  const VolumeGeometry before = detected;
  EXPECT_FALSE(ProbeBootSector(volume, detected));
  EXPECT_EQ(detected, before);
}

INSTANTIATE_TEST_SUITE_P(BootSectors, ProbeRefuses, testing::ValuesIn(kRefused),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProbeBootSector, MediumShorterThanOneBootSectorIsNotRecognised) {
  std::vector<uint8_t> bytes = MediumWithBootSector(ExampleFat16());
  // One byte short of a boot sector; the bytes that remain still hold a valid type text and sizes.
  bytes.resize(511);
  MemoryVolume volume(bytes);
  VolumeGeometry detected;
  EXPECT_FALSE(ProbeBootSector(volume, detected));
  EXPECT_EQ(detected, VolumeGeometry{});
}

TEST(ProbeBootSector, UnreadableBootSectorIsNotRecognised) {
  MemoryVolume volume(MediumWithBootSector(ExampleFat16(), 4096));
  // Offset 100 lies inside the first 512 bytes, so the read fails although the contents would be
  // recognised.
  volume.FailBytes(100, 100);
  VolumeGeometry detected;
  EXPECT_FALSE(ProbeBootSector(volume, detected));
  EXPECT_EQ(detected, VolumeGeometry{});
}

TEST(ProbeBootSector, ReadsOnly512BytesWhateverTheSectorSize) {
  // A boot sector of a 4096-byte-sector volume, with the rest of its sector unreadable.
  BootSectorFields fields = ExampleFat16();
  fields.bytesPerSector = 4096;
  // With one sector to a cluster, any start is a cluster boundary, hence the offset 0 below.
  fields.sectorsPerCluster = 1;
  MemoryVolume volume(MediumWithBootSector(fields, 8192));
  // A probe that read the whole 4096-byte sector would run into this range and recognise nothing.
  volume.FailBytes(512, 8191);
  VolumeGeometry detected;
  ASSERT_TRUE(ProbeBootSector(volume, detected));
  EXPECT_EQ(detected.bytesPerSector, 4096u);
  EXPECT_EQ(detected.alignOffset, 0);
}

// An exFAT boot sector: sizes as powers of two, the start of the clusters in sectors.
std::vector<uint8_t> ExfatBootSector(uint8_t sectorShift, uint8_t clusterShift, uint32_t clusterHeap) {
  std::vector<uint8_t> sector(512);
  const char name[] = "EXFAT   ";
  // Copies eight characters and leaves out the literal's terminating zero.
  std::copy(name, name + 8, sector.begin() + 3);
  // Stored lowest byte first: 65536 + 3 becomes 03 00 01 00.
  for (int i = 0; i < 4; ++i) sector[88 + i] = static_cast<uint8_t>(clusterHeap >> (8 * i));
  sector[108] = sectorShift;
  sector[109] = clusterShift;
  sector[510] = 0x55;
  sector[511] = 0xAA;
  return sector;
}

struct ExfatCase {
  const char* name;
  uint8_t sectorShift;
  uint8_t clusterShift;
  uint32_t clusterHeap;
  int32_t alignOffset;  // -1: refused
};

// Sector shifts 9 to 12 are accepted, and both shifts together may reach 25: 9 + 16 is 32 MiB, 9 +
// 17 would be 64 MiB. The offset is the heap's start modulo the cluster, as in 40 mod 16 = 8.
const ExfatCase kExfatCases[] = {
    {"ClustersAligned", 9, 3, 2048, 0},
    {"ClustersBeginPartWay", 9, 4, 40, 8},
    {"OneSectorClusters4096ByteSectors", 12, 0, 77, 0},
    {"Clusters32MiB", 9, 16, 65536 + 3, 3},
    {"SectorBelow512Bytes", 8, 3, 2048, -1},
    {"SectorAbove4096Bytes", 13, 0, 2048, -1},
    {"ClusterAbove32MiB", 9, 17, 2048, -1},
};

class ExfatProbe : public testing::TestWithParam<ExfatCase> {};

TEST_P(ExfatProbe, TakesItsSizesFromThePowersOfTwo) {
  const ExfatCase& c = GetParam();
  const std::vector<uint8_t> sector = ExfatBootSector(c.sectorShift, c.clusterShift, c.clusterHeap);
  VolumeGeometry detected;
  // Checks acceptance and refusal in one step; a wrong answer ends the test before any field is
  // compared.
  ASSERT_EQ(ProbeBootSectorBytes(sector.data(), detected), c.alignOffset >= 0);
  if (c.alignOffset < 0) {
    EXPECT_EQ(detected, VolumeGeometry{});
    return;
  }
  EXPECT_EQ(detected.bytesPerSector, uint32_t{1} << c.sectorShift);
  // Shift 16 gives 65536 sectors, one more than a 16-bit field could hold.
  EXPECT_EQ(detected.sectorsPerCluster, uint32_t{1} << c.clusterShift);
  EXPECT_EQ(detected.alignOffset, c.alignOffset);
  EXPECT_EQ(detected.fsKind, kFsExfat);
}

INSTANTIATE_TEST_SUITE_P(BootSectors, ExfatProbe, testing::ValuesIn(kExfatCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quenrift
