#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/claim_map.h"
#include "engine/claimed_stretches.h"
#include "engine/dead_end_memo.h"
#include "engine/free_tail_bound.h"
#include "engine/run_observer.h"
#include "engine/scan_allowance.h"
#include "platform/file_identity.h"
#include "source/cluster_grid.h"
#include "source/source_volume.h"
#include "support/file_streams.h"

namespace quenrift {

// A PDF the carving pass wrote.
struct WrittenPdfFile {
  std::string path;
  SectorNumber firstSector = 0;
  int64_t bytes = 0;
  std::vector<SectorRun> runs;
  std::vector<SectorRun> unreadable{};  // the sectors of runs that could not be read: zeros in the file
  FileIdentity identity{};  // the file as created, so that only it is ever replaced
  bool laterRevisionCut = false;  // an update began after the carve's end and did not read whole
};

// What every carver works with during the carving pass.
struct CarvingRun {
  SourceVolume& source;
  ClaimMap& claims;
  int32_t clusterAlignment = 0;
  RunObserver& observer;
  std::string targetFolder;   // ends with '/'
  uint32_t rescuedCount = 0;  // PDFs written in this run
  std::vector<WrittenPdfFile> written{};  // in the order they were written
  // First sectors of PDFs whose end the carve found nowhere after them.
  std::vector<SectorNumber> pdfStartsWithoutEnd{};
  ExistingName existingFiles = ExistingName::Keep;  // a file of the same name from before the run
  // Files a stopped run wrote (name -> SHA-256 of their bytes) that stay
  // when this run would write them byte for byte.
  std::map<std::string, std::string> filesKept{};
  // What failed searches taught, so that the next ones do not repeat them.
  DeadEndMemo deadEnds{};
  FreeTailBound freeTail{};
  ClaimedStretches kept{};
  ScanAllowance startBoundScans{};
  ScanAllowance claimsAhead{};

  const VolumeGeometry& geometry() const { return source.activeGeometry; }
  ClusterGrid grid() const { return GridOf(geometry(), clusterAlignment); }
};

}  // namespace quenrift
