#pragma once

#include <optional>

#include "cli/command_line.h"
#include "cli/journal_keeper.h"
#include "engine/scan_plan.h"
#include "source/source_volume.h"

namespace quenrift {

// The journal this run keeps: the stopped run's, taken up with --resume
// (the plan then goes on from its survey and keeps its files), or a new
// one. Nothing, after one line saying why, when --resume finds nothing it can
// take up.
std::optional<JournalKeeper> StartJournal(const RescueOptions& options, SourceVolume& source, ScanPlan& plan,
                                          const std::optional<SuddenEndPoint>& suddenEnd);

}  // namespace quenrift
