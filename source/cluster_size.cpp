#include "source/cluster_size.h"

namespace quenrift {

int SelectClusterSizeItem(uint32_t sectorsPerCluster, uint32_t bytesPerSector) {
  const uint64_t units = static_cast<uint64_t>(sectorsPerCluster) * bytesPerSector / 512;
  for (int item = 0; item < kClusterSizeItems - 1; ++item) {
    if (units == (uint64_t{1} << item)) return item;
  }
  return kClusterSizeItems - 1;
}

uint32_t SectorsPerClusterForItem(int item, uint32_t bytesPerSector) {
  const uint32_t sectors = (uint32_t{512} << item) / bytesPerSector;
  return sectors == 0 ? 1 : sectors;
}

}  // namespace quenrift
