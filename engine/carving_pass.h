#pragma once

#include <cstdint>
#include <string>

#include "engine/carver_table.h"
#include "engine/carving_run.h"
#include "engine/hit_list.h"
#include "engine/post_carve_stage.h"
#include "engine/run_flags.h"

namespace quenrift {

// The carvers the pass hands hits to: the first walk's table by type code,
// and the carver for JPEG hits without an APP0 or APP1 marker in the second walk.
struct CarverDispatch {
  const CarverTable& firstWalk;
  Carver secondWalk = nullptr;
};

// Walks the hits from the last to the first, carving each with its carver
// and claiming FAT directory clusters, then walks them again for the JPEGs of
// the second kind. Pause restarts a walk at the last hit; Stop ends the pass.
// A stage given runs after both walks, before the run ends, with the claims
// still held. Returns the number of PDFs written.
uint32_t RunCarvingPass(CarvingRun& run, HitList& hits, RunFlags& flags, const CarverDispatch& carvers,
                        PostCarveStage* stage = nullptr);

// Claims a FAT directory sector and the rest of its cluster, advancing the
// hit's stored sector to the next cluster start.
void ClaimDirectoryCluster(CarvingRun& run, HitRecord& hit);

}  // namespace quenrift
