#pragma once

#include <cstdint>
#include <string>

#include "engine/claim_map.h"
#include "engine/run_observer.h"
#include "source/source_volume.h"

namespace quenrift {

// What every carver works with during the carving pass.
struct CarvingRun {
  SourceVolume& source;
  ClaimMap& claims;
  int32_t clusterAlignment = 0;
  RunObserver& observer;
  std::string targetFolder;   // ends with '/'
  uint32_t rescuedCount = 0;  // PDFs written in this run

  const VolumeGeometry& geometry() const { return source.activeGeometry; }
};

}  // namespace quenrift
