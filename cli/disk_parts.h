#pragma once

#include <optional>
#include <vector>

#include "source/partition_table.h"
#include "source/sector_run.h"

namespace quenrift {

// Which part of a partitioned disk a range is: a partition, by the number
// probe lists it under, or a stretch no partition holds.
struct DiskPart {
  std::optional<int> partition;  // nothing for a stretch
  SectorRun sectors;
};

// The parts of a disk a run rescues, in medium order: the partitions only
// asks for (every one when it is empty) and, when only is empty, the stretches
// no partition holds (the table's own sectors among them). A sector two
// entries claim is rescued with the first, so that each is read once.
std::vector<DiskPart> DiskPartsToRescue(const PartitionTable& table, const std::vector<int>& only);

}  // namespace quenrift
