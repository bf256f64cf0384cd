#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/claim_map.h"
#include "engine/file_format.h"
#include "engine/hit_list.h"
#include "engine/run_flags.h"
#include "engine/run_observer.h"
#include "engine/scan_plan.h"
#include "source/source_volume.h"
#include "support/prompter.h"

namespace quenrift {

// What the survey hands to the carving pass.
struct SurveyResult {
  std::unique_ptr<ClaimMap> claims;  // the sectors the run can reach, nothing claimed
  int32_t clusterAlignment = 0;
  std::string targetFolder;  // ends with '/'
};

// The first phase of a rescue run. Checks the plan (CheckRunTarget, then
// that its range lies on the source; a failure shows its message and returns
// nothing, having allocated nothing and left hits alone), makes the plan's
// cluster layout the active geometry's, then reads and classifies every
// sector of the range into hits, infers the cluster layout when asked and the
// file system is unknown, and settles the cluster alignment.
// flags.cancelRequested ends the survey early; the result then holds the hits
// found so far, and the flag is left set. Sectors are classified by formats.
std::optional<SurveyResult> RunSurvey(SourceVolume& source, const ScanPlan& plan, HitList& hits, RunFlags& flags,
                                      RunObserver& observer, Prompter& prompter, FormatTable formats);

// Reads and classifies sectors first to last into hits, with no settings
// checks and nothing allocated for carving: what a look at a medium needs.
// flags.cancelRequested ends it early. The source counts the sectors it
// could not read.
void SurveySectors(SourceVolume& source, SectorNumber first, SectorNumber last, HitList& hits, RunFlags& flags,
                   RunObserver& observer, FormatTable formats);

}  // namespace quenrift
