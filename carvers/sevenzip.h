#pragma once

#include <cstdint>

#include "engine/carving_run.h"

namespace quenrift {

// Claims the sectors of a 7z archive (format 0.2 to 0.4) by the size its
// signature header gives, once the header's CRC holds; only the first sector
// is read.
void Carve7z(CarvingRun& run, int64_t startOffset);

}  // namespace quenrift
