#pragma once

#include <cstdint>

#include "engine/carving_run.h"

namespace quenrift {

// Claims the sectors of an X3F raw image: read forward from its "FOVb" header
// to the closing pointer at the directory near its end.
void CarveX3f(CarvingRun& run, int64_t startOffset);

}  // namespace quenrift
