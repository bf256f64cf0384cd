#pragma once

#include <cstdint>

#include "engine/carving_run.h"

namespace quenrift {

// Claims the sectors of a cabinet file by the size in its header; only the
// first sector is read.
void CarveCab(CarvingRun& run, int64_t startOffset);

}  // namespace quenrift
