/*
 * Checks the conversions between a cluster size and its entry in a list, and the default cluster
 * sizes for FAT and FAT32. The list runs from 512 bytes at entry 0 to 32 KiB at entry 6, doubling
 * each time. One function turns sectors into an entry and another turns the entry back, and a
 * round trip ties the two together. The defaults depend on the last sector's number alone.
 */
#include "source/cluster_size.h"

#include <gtest/gtest.h>

namespace quenrift {
namespace {

struct ItemCase {
  uint32_t sectorsPerCluster;
  uint32_t bytesPerSector;
  int item;
};

// The entry follows from the product: 4 sectors of 4096 bytes make 16 KiB, which is entry 5.
// Products that match no entry, such as 3 * 512 = 1536 or 0, fall to entry 6.
TEST(SelectClusterSizeItem, ShowsTheClusterInBytesWithEverythingElseAs32K) {
  const ItemCase cases[] = {
      {1, 512, 0},  {2, 512, 1},   {4, 512, 2},  {8, 512, 3},   {16, 512, 4},  {32, 512, 5},
      {64, 512, 6},  // 32 KiB, the last entry
      {128, 512, 6}, // 64 KiB has no entry of its own
      {3, 512, 6},   {0, 512, 6},  {255, 512, 6},
      {1, 1024, 1}, {16, 2048, 6},  {1, 4096, 3}, {4, 4096, 5},  {8, 4096, 6},  {16, 4096, 6},
  };
  for (const ItemCase& c : cases) {
    EXPECT_EQ(SelectClusterSizeItem(c.sectorsPerCluster, c.bytesPerSector), c.item)
        << c.sectorsPerCluster << " sectors of " << c.bytesPerSector;
  }
}

// Entry 0 with 4096-byte sectors would be 512 / 4096 = 0 sectors, so the result is raised to 1.
TEST(SectorsPerClusterForItem, GivesTheEntrysBytesInSectorsButNeverLessThanOne) {
  const ItemCase cases[] = {
      {1, 512, 0},  {2, 512, 1},  {8, 512, 3},   {64, 512, 6},  {32, 1024, 6}, {1, 2048, 1},
      {1, 4096, 0}, {1, 4096, 1}, {1, 4096, 2},  {1, 4096, 3},  {2, 4096, 4},  {8, 4096, 6},
  };
  for (const ItemCase& c : cases) {
    EXPECT_EQ(SectorsPerClusterForItem(c.item, c.bytesPerSector), c.sectorsPerCluster)
        << "entry " << c.item << " with sectors of " << c.bytesPerSector;
  }
}

TEST(ClusterSizeList, ShowingAndReadingBackKeepsEveryPowerOfTwoUpTo32KiB) {
  for (uint32_t bytesPerSector = 512; bytesPerSector <= 4096; bytesPerSector *= 2) {
    // Starts at one sector, because a smaller entry reads back as one whole sector. Other sizes do
    // not survive the trip: 3 sectors of 512 bytes show as entry 6 and come back as 64.
    for (uint32_t clusterBytes = bytesPerSector; clusterBytes <= 32768; clusterBytes *= 2) {
      const uint32_t sectors = clusterBytes / bytesPerSector;
      const int item = SelectClusterSizeItem(sectors, bytesPerSector);
      EXPECT_EQ(SectorsPerClusterForItem(item, bytesPerSector), sectors)
          << clusterBytes << "-byte clusters of " << bytesPerSector << "-byte sectors";
    }
  }
}

struct DefaultCase {
  SectorNumber lastSector;
  std::optional<uint32_t> sectorsPerCluster;
};

// Rows end at a last sector of 2^k - 2, so a medium of exactly 131072 sectors, whose last is
// 131071, already gets 4. An empty medium (-1) gets 1. Cut to 32 bits, 2^40 would become 0 and
// wrongly find a row.
TEST(DefaultClusterSize, FatTableRowsEndAtTheirLimits) {
  const DefaultCase cases[] = {
      {-1, 1},       {0, 1},        {65534, 1},     {65535, 2},     {131070, 2},     {131071, 4},
      {262142, 4},   {262143, 8},   {524286, 8},    {524287, 16},   {1048574, 16},   {1048575, 32},
      {2097150, 32}, {2097151, 64}, {4194302, 64},  {4194303, std::nullopt}, {int64_t{1} << 40, std::nullopt},
  };
  for (const DefaultCase& c : cases) {
    EXPECT_EQ(DefaultFatSectorsPerCluster(c.lastSector), c.sectorsPerCluster) << "lastSector " << c.lastSector;
  }
}

// The row for 8 spans five doublings, from 524287 to 16777214. The last row includes 67108863,
// which is 2^26 - 1, where the earlier rows stop at 2^k - 2.
TEST(DefaultClusterSize, Fat32TableRowsEndAtTheirLimits) {
  const DefaultCase cases[] = {
      {0, 1},          {131070, 1},      {131071, 2},      {262142, 2},  {262143, 4},
      {524286, 4},     {524287, 8},      {16777214, 8},    {16777215, 16},
      {33554430, 16},  {33554431, 32},   {67108863, 32},   {67108864, std::nullopt},
      {int64_t{1} << 33, std::nullopt},
  };
  for (const DefaultCase& c : cases) {
    EXPECT_EQ(DefaultFat32SectorsPerCluster(c.lastSector), c.sectorsPerCluster) << "lastSector " << c.lastSector;
  }
}

}  // namespace
}  // namespace quenrift
