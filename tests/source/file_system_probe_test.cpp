#include "source/file_system_probe.h"

#include <gtest/gtest.h>

#include <vector>

#include "helpers/boot_sector.h"
#include "platform/memory_volume.h"

namespace quenrift {
namespace {

// The example FAT16 volume (clusters at 24 modulo 64 of its own sectors)
// placed at sector first of a medium of 512-byte sectors.
MemoryVolume MediumWithVolumeAt(SectorNumber first, uint16_t bytesPerSector = 512) {
  BootSectorFields fields = ExampleFat16();
  fields.bytesPerSector = bytesPerSector;
  const std::vector<uint8_t> volume = MediumWithBootSector(fields, 4096);
  std::vector<uint8_t> medium(static_cast<size_t>(first) * 512 + volume.size());
  std::copy(volume.begin(), volume.end(), medium.begin() + first * 512);
  return MemoryVolume(medium);
}

// Clusters counted from the medium's sector 0: a volume at sector 2048 keeps
// its alignment (2048 is a multiple of 64), one at sector 3 moves it by 3.
TEST(FileSystemProbe, VolumeAtAnySectorGivesItsClustersInTheMediumsNumbering) {
  for (const auto& [first, alignOffset] : {std::pair<SectorNumber, int32_t>{0, 24}, {2048, 24}, {3, 27}, {50, 10}}) {
    MemoryVolume medium = MediumWithVolumeAt(first);
    VolumeGeometry found;
    ASSERT_TRUE(ProbeFileSystemAt(medium, first, 512, found)) << first;
    EXPECT_EQ(found.fsKind, kFsFat) << first;
    EXPECT_EQ(found.sectorsPerCluster, 64u) << first;
    EXPECT_EQ(found.alignOffset, alignOffset) << first;
  }
}

TEST(FileSystemProbe, NothingFoundLeavesTheGeometryAlone) {
  MemoryVolume medium = MediumWithVolumeAt(8);
  VolumeGeometry found;
  found.lastSector = 99;
  const VolumeGeometry before = found;
  // One sector early, and a volume whose sectors are not the medium's.
  EXPECT_FALSE(ProbeFileSystemAt(medium, 7, 512, found));
  MemoryVolume largeSectors = MediumWithVolumeAt(8, 4096);
  EXPECT_FALSE(ProbeFileSystemAt(largeSectors, 8, 512, found));
  EXPECT_EQ(found, before);
}

}  // namespace
}  // namespace quenrift
