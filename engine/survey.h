#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/claim_map.h"
#include "engine/hit_list.h"
#include "engine/read_faults.h"
#include "engine/run_flags.h"
#include "engine/run_observer.h"
#include "source/sector_run.h"
#include "source/source_volume.h"
#include "support/file_streams.h"
#include "support/prompter.h"

namespace quenrift {

// What the user set on the main window for a rescue run, as typed.
struct SurveySettings {
  uint32_t fileKindMask = 0;
  std::string targetFolder;
  std::string scanStartText;
  std::string scanEndText;
  int clusterSizeItem = 0;  // the entry of the cluster-size list; outside the list keeps the cluster size
  // Files from an earlier run under the names this run writes: kept (the
  // write of that PDF fails), or replaced by new files when the user agreed.
  ExistingName existingFiles = ExistingName::Keep;
  // On a medium whose file system is unknown and taken as one sector a
  // cluster, use the cluster layout the file starts point to.
  bool inferClusterLayout = false;
  // Sectors that live files and the file system's own records hold, as the
  // file system still on the medium says: claimed before the carving pass,
  // as if a carver had kept them, so no lost file is carved across them.
  std::vector<SectorRun> takenSectors{};
};

// What the survey hands to the carving pass.
struct SurveyResult {
  std::unique_ptr<ClaimMap> claims;  // the sectors the run can reach, nothing claimed
  int32_t clusterAlignment = 0;
  std::string targetFolder;  // ends with '/'
  ReadFaults readFaults;     // the sectors of the range that could not be read
};

// The first phase of a rescue run. Checks the settings (a failure shows its
// message and returns nothing, having allocated nothing and left hits alone;
// a target folder that refuses files is found by creating one and removing
// it), takes the cluster size from the list into the active geometry, then reads
// and classifies every sector of the range into hits, infers the cluster
// layout when asked and the file system is unknown, and settles the cluster
// alignment. flags.cancelRequested ends the survey early; the result then
// holds the hits found so far, and the flag is left set.
std::optional<SurveyResult> RunSurvey(SourceVolume& source, const SurveySettings& settings, HitList& hits,
                                      RunFlags& flags, RunObserver& observer, Prompter& prompter);

// Reads and classifies sectors first to last into hits, with no settings
// checks and nothing allocated for carving: what a look at a medium needs.
// flags.cancelRequested ends it early.
// Sectors that cannot be read are added to faults.
void SurveySectors(SourceVolume& source, SectorNumber first, SectorNumber last, HitList& hits, ReadFaults& faults,
                   RunFlags& flags, RunObserver& observer);

}  // namespace quenrift
