#pragma once

#include <cstdint>

#include "engine/carving_run.h"

namespace quenrift {

// Claims the sectors of a RIFF file (AVI, WAVE, animated cursor, CD-XA) by
// the length in its header; only the first sector is read.
void CarveRiff(CarvingRun& run, int64_t startOffset);

}  // namespace quenrift
