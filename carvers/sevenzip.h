#pragma once

#include <cstdint>

#include "engine/carving_run.h"

namespace quenrift {

// Claims the sectors of a 7z archive (format 0.3) by the size its signature
// header gives; only the first sector is read.
void Carve7z(CarvingRun& run, int64_t startOffset);

}  // namespace quenrift
