/*
 * Turns a partition table into runs of sectors that ascend and never overlap, by gathering,
 * sorting and then trimming each against the one before.
 */
#include "cli/disk_parts.h"

#include <algorithm>

namespace quenrift {

std::vector<DiskPart> DiskPartsToRescue(const PartitionTable& table, const std::vector<int>& only) {
  std::vector<DiskPart> listed;
  for (const Partition& partition : table.partitions) {
    if (only.empty() || std::find(only.begin(), only.end(), partition.number) != only.end()) {
      listed.push_back({partition.number, partition.sectors});
    }
  }
  if (only.empty()) {
    for (const SectorRun& stretch : table.unallocated) listed.push_back({std::nullopt, stretch});
  }
  // Entries with the same first sector keep their listed order, partitions ahead of stretches.
  std::stable_sort(listed.begin(), listed.end(),
                   [](const DiskPart& a, const DiskPart& b) { return a.sectors.first < b.sectors.first; });
  std::vector<DiskPart> parts;
  SectorNumber nextUnread = 0;
  for (DiskPart part : listed) {
    // After 0 to 99, a run 50 to 149 becomes 100 to 149, and a run 20 to 80 has nothing left and
    // is dropped.
    part.sectors.first = std::max(part.sectors.first, nextUnread);
    if (part.sectors.first > part.sectors.last) continue;
    nextUnread = part.sectors.last + 1;
    parts.push_back(part);
  }
  return parts;
}

}  // namespace quenrift
