#pragma once

#include <cstdint>

#include "engine/carving_run.h"

namespace quenrift {

// Follows a TIFF file, or a camera raw file built on TIFF, through its image
// file directories and the blocks they point to, and claims its sectors up to
// the farthest byte any of them reaches.
void CarveTiffRaw(CarvingRun& run, int64_t startOffset);

}  // namespace quenrift
