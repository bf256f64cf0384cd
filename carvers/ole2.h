#pragma once

#include <cstdint>

#include "engine/carving_run.h"

namespace quenrift {

// Claims a compound file (OLE2 structured storage): gathers its FAT through
// the DIFAT, loads the file to its last allocated sector and keeps the claims
// when the directory chain reaches its end marker.
void CarveOle2(CarvingRun& run, int64_t startOffset);

}  // namespace quenrift
