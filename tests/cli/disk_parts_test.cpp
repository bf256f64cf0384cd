#include "cli/disk_parts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quenrift {
namespace {

// "1:2048-10239" for a partition, "-:0-2047" for a stretch.
std::vector<std::string> Described(const std::vector<DiskPart>& parts) {
  std::vector<std::string> described;
  for (const DiskPart& part : parts) {
    described.push_back((part.partition ? std::to_string(*part.partition) : "-") + ":" +
                        std::to_string(part.sectors.first) + "-" + std::to_string(part.sectors.last));
  }
  return described;
}

Partition PartitionAt(int number, SectorRun sectors) { return {number, sectors, "type", std::nullopt}; }

// A DOS table with a logical partition in an extended one: the container is
// no partition of its own, so its table sector lies in a stretch.
const PartitionTable kDos{"dos",
                          {PartitionAt(1, {2048, 10239}), PartitionAt(2, {12288, 16383})},
                          {{0, 2047}, {10240, 12287}, {16384, 24575}}};

TEST(DiskParts, EveryPartitionAndStretchInMediumOrderOrOnlyThosePartitionsAsked) {
  const struct {
    std::vector<int> only;
    std::vector<std::string> parts;
  } cases[] = {
      {{}, {"-:0-2047", "1:2048-10239", "-:10240-12287", "2:12288-16383", "-:16384-24575"}},
      {{2}, {"2:12288-16383"}},
      {{2, 1}, {"1:2048-10239", "2:12288-16383"}},
  };
  for (const auto& [only, parts] : cases) EXPECT_EQ(Described(DiskPartsToRescue(kDos, only)), parts);
}

// A table whose entries overlap (a damaged one, or a stretch the library
// counts from the table's own sector) still has each sector read once.
TEST(DiskParts, SectorsTwoEntriesClaimGoWithTheFirst) {
  const PartitionTable overlapping{"dos",
                                   {PartitionAt(1, {2048, 10239}), PartitionAt(2, {8192, 12287}),
                                    PartitionAt(3, {9000, 9999})},
                                   {{0, 2047}, {1, 2047}, {12000, 16383}}};

  EXPECT_EQ(Described(DiskPartsToRescue(overlapping, {})),
            (std::vector<std::string>{"-:0-2047", "1:2048-10239", "2:10240-12287", "-:12288-16383"}));
}

}  // namespace
}  // namespace quenrift
