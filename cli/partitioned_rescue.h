#pragma once

#include <optional>

#include "cli/command_line.h"
#include "cli/range_rescue.h"
#include "source/source_volume.h"

namespace quenrift {

// A source whose partition table lists partitions is rescued part by part in
// one run with one report: each partition read with its own file system, each
// stretch no partition holds as a raw medium. Returns the exit status of that
// run, or nothing when the source holds no partition table or --first or
// --last asks for one range; then the run is of one range.
std::optional<int> RescueDiskPartsWhenPartitioned(const RescueOptions& options, SourceVolume& source,
                                                  bool openedRecognised);

}  // namespace quenrift
