#pragma once

#include <cstdint>

#include "engine/carving_run.h"

namespace quenrift {

// Claims the sectors of a RAF raw image by the end its fixed header gives;
// only the first sector is read.
void CarveRaf(CarvingRun& run, int64_t startOffset);

}  // namespace quenrift
