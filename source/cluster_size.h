#pragma once

#include <cstdint>

namespace quenrift {

// The cluster-size list shows "512", "1K", ... "32K": entry i stands for
// 512 << i bytes.
inline constexpr int kClusterSizeItems = 7;

// The entry that shows a cluster of sectorsPerCluster sectors; anything that
// is not 512 bytes to 16 KiB shows as "32K".
int SelectClusterSizeItem(uint32_t sectorsPerCluster, uint32_t bytesPerSector);

// The cluster size, in sectors, that entry item stands for; never below 1.
uint32_t SectorsPerClusterForItem(int item, uint32_t bytesPerSector);

}  // namespace quenrift
