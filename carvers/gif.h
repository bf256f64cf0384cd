#pragma once

#include <cstdint>

#include "engine/carving_run.h"

namespace quenrift {

// Follows a GIF (87a or 89a) block by block, through its colour tables,
// images and extensions and their sub-blocks, to its trailer, and claims its
// sectors.
void CarveGif(CarvingRun& run, int64_t startOffset);

}  // namespace quenrift
