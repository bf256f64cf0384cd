#pragma once

#include <cstdint>
#include <string>

#include "engine/carving_run.h"
#include "engine/file_format.h"
#include "engine/hit_list.h"
#include "engine/post_carve_stage.h"
#include "engine/run_flags.h"

namespace quenrift {

// Walks the hits from the last to the first, carving each whose kind in
// formats has a first-walk carver and claiming FAT directory clusters, then
// walks them again for the kinds carved in the second walk (the JPEGs without
// an APP0 or APP1 marker). Pause restarts a walk at the last hit; Stop ends the pass.
// A stage given runs after both walks, before the run ends, with the claims
// still held. Returns the number of PDFs written.
uint32_t RunCarvingPass(CarvingRun& run, HitList& hits, RunFlags& flags, FormatTable formats,
                        PostCarveStage* stage = nullptr);

// Claims a FAT directory sector and the rest of its cluster, advancing the
// hit's stored sector to the next cluster start.
void ClaimDirectoryCluster(CarvingRun& run, HitRecord& hit);

}  // namespace quenrift
