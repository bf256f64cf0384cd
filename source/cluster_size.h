#pragma once

#include <cstdint>
#include <optional>

#include "source/volume_geometry.h"

namespace quenrift {

// The cluster-size list shows "512", "1K", ... "32K": entry i stands for
// 512 << i bytes.
inline constexpr int kClusterSizeItems = 7;

// The entry that shows a cluster of sectorsPerCluster sectors; anything that
// is not 512 bytes to 16 KiB shows as "32K".
int SelectClusterSizeItem(uint32_t sectorsPerCluster, uint32_t bytesPerSector);

// The cluster size, in sectors, that entry item (0 to 6) stands for; never below 1.
uint32_t SectorsPerClusterForItem(int item, uint32_t bytesPerSector);

// The cluster size, in sectors, that formatting a volume whose last sector is
// lastSector gives by default as FAT12/FAT16 or as FAT32; nothing when the
// volume is larger than the table reaches.
std::optional<uint32_t> DefaultFatSectorsPerCluster(SectorNumber lastSector);
std::optional<uint32_t> DefaultFat32SectorsPerCluster(SectorNumber lastSector);

}  // namespace quenrift
