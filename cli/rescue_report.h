#pragma once

#include <string>
#include <vector>

#include "cli/range_rescue.h"
#include "cli/run_record.h"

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
// A run over the parts of a partitioned disk says each part's geometry and
// file system under "parts", and each file's part beside it.
std::string RescueReportJson(const RunRecord& run, const std::vector<RangeRescue>& ranges,
                             const std::vector<RangeFile>& files);

}  // namespace quenrift
