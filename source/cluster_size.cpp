#include "source/cluster_size.h"

#include <span>

namespace quenrift {
namespace {

struct DefaultClusterRow {
  int32_t limit;  // the row applies when lastSector is below this
  uint32_t sectorsPerCluster;
};

constexpr DefaultClusterRow kFatRows[] = {
    {0xFFFF, 1}, {0x1FFFF, 2}, {0x3FFFF, 4}, {0x7FFFF, 8}, {0xFFFFF, 16}, {0x1FFFFF, 32}, {0x3FFFFF, 64},
};

// The last limit breaks the pattern of the others (0x4000000, not 0x3FFFFFF)
// on purpose: a volume whose last sector is 0x3FFFFFF still gets 32.
constexpr DefaultClusterRow kFat32Rows[] = {
    {0x1FFFF, 1}, {0x3FFFF, 2}, {0x7FFFF, 4}, {0xFFFFFF, 8}, {0x1FFFFFF, 16}, {0x4000000, 32},
};

std::optional<uint32_t> FirstRowAbove(std::span<const DefaultClusterRow> rows, SectorNumber lastSector) {
  for (const DefaultClusterRow& row : rows) {
    if (row.limit > lastSector) return row.sectorsPerCluster;
  }
  return std::nullopt;
}

}  // namespace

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

std::optional<uint32_t> DefaultFatSectorsPerCluster(SectorNumber lastSector) {
  return FirstRowAbove(kFatRows, lastSector);
}

std::optional<uint32_t> DefaultFat32SectorsPerCluster(SectorNumber lastSector) {
  return FirstRowAbove(kFat32Rows, lastSector);
}

}  // namespace quenrift
