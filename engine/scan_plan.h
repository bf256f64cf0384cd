#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/survey_checkpoint.h"
#include "source/sector_run.h"
#include "support/file_streams.h"

namespace quenrift {

// What a rescue run is to do, in the engine's terms: the front ends build it
// from their controls or options.
struct ScanPlan {
  uint32_t fileKindMask = 0;
  std::string targetFolder;
  SectorRun sectors;  // the first and last sector to scan, both included
  // The cluster layout the run starts from; the survey may still infer a
  // larger one, and votes for the offset when it is not known.
  uint32_t sectorsPerCluster = 1;  // at least 1
  int32_t clusterOffset = -1;  // where clusters begin, modulo sectorsPerCluster; -1 when unknown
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
  // Where a stopped run of the same source and options had come to: the
  // survey goes on from there.
  std::optional<SurveyCheckpoint> resumeFrom{};
  // Files a stopped run wrote, by name, with the SHA-256 of their bytes: a
  // PDF this run would write with the same bytes under the same name keeps
  // that file instead of writing it again.
  std::map<std::string, std::string> filesKept{};
};

}  // namespace quenrift
