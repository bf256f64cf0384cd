#pragma once

#include <optional>
#include <string>

#include "cli/console_observer.h"
#include "engine/hit_list.h"
#include "source/file_system_map.h"

namespace quenrift {

// The JSON report of a finished run: PDFs written with the sector runs they
// came from, hits per type code, the sectors that could not be read (their
// count, the first stretches, and where the source ended when it turned out
// shorter than at the open), and how long each phase took.
std::string RescueReportJson(uint32_t rescued, const HitList& hits, const ConsoleObserver& observer);

}  // namespace quenrift
