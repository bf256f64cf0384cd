#pragma once

#include <cstdint>

#include "engine/carving_run.h"

namespace quenrift {

// Claims the sectors of a RAR archive by walking its blocks; kept only when
// the end-of-archive block is reached.
void CarveRar(CarvingRun& run, int64_t startOffset);

}  // namespace quenrift
