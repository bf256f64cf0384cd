#pragma once

#include <string>
#include <vector>

#include "cli/console_observer.h"
#include "cli/run_record.h"
#include "engine/hit_list.h"

namespace quenrift {

// The JSON report of a finished run: the program, the source and geometry
// used, the options and when it ran; PDFs written (first sector first) with
// the sector runs they came from and their SHA-256; hits per type code with
// the types' names; the sectors that could not be read (their count, the
// first stretches, and where the source ended when it turned out shorter than
// at the open); whether the run was stopped and how long each phase took.
// With a file system read, which one and what it kept out of the carve, or
// why it was not used; a PDF that begins where a deleted file it still names
// began gets that name.
std::string RescueReportJson(const RunRecord& record, uint32_t rescued, const HitList& hits,
                             const ConsoleObserver& observer, const std::vector<ReportedPdf>& files);

}  // namespace quenrift
