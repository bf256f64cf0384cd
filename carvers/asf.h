#pragma once

#include <cstdint>

#include "engine/carving_run.h"

namespace quenrift {

// ASF files (WMA, WMV) whose File Properties Object comes first in the header:
// claims as many sectors as its file size field says; only the first sector is read.
void CarveAsfBySize(CarvingRun& run, int64_t startOffset);

// Other ASF files: walks the top-level objects up to and including the Data
// Object, loading headers and claiming large objects unread.
void CarveAsfObjects(CarvingRun& run, int64_t startOffset);

}  // namespace quenrift
