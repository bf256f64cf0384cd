#pragma once

#include <cstdint>

#include "engine/carving_run.h"

namespace quenrift {

// Claims the sectors of a Windows bitmap by the file length in its header;
// only the first sector is read.
void CarveBmp(CarvingRun& run, int64_t startOffset);

}  // namespace quenrift
