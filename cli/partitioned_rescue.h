#pragma once

#include <optional>
#include <vector>

#include "cli/command_line.h"
#include "cli/range_rescue.h"
#include "source/partition_table.h"
#include "source/source_volume.h"

namespace quenrift {

// The parts of a disk a run rescues, in medium order: the partitions only
// asks for (every one when it is empty) and, when only is empty, the stretches
// no partition holds (the table's own sectors among them). A sector two
// entries claim is rescued with the first, so that each is read once.
std::vector<DiskPart> DiskPartsToRescue(const PartitionTable& table, const std::vector<int>& only);

// A source whose partition table lists partitions is rescued part by part in
// one run with one report: each partition read with its own file system, each
// stretch no partition holds as a raw medium. Returns the exit status of that
// run, or nothing when the source holds no partition table or --first or
// --last asks for one range; then the run is of one range.
std::optional<int> RescueDiskPartsWhenPartitioned(const RescueOptions& options, SourceVolume& source,
                                                  bool openedRecognised);

}  // namespace quenrift
