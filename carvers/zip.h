#pragma once

#include <cstdint>

#include "engine/carving_run.h"

namespace quenrift {

// Claims a ZIP archive's sectors from its first local file header to the last
// byte of its end of central directory record; entry data two sectors long or
// more is claimed without being read.
void CarveZip(CarvingRun& run, int64_t startOffset);

}  // namespace quenrift
