#pragma once

#include <cstdint>

#include "engine/carving_run.h"

namespace quenrift {

// Claims an Office Open XML package (a ZIP archive whose first entry is the
// content-types part) by walking its ZIP records, reading every byte.
void CarveOoxml(CarvingRun& run, int64_t startOffset);

}  // namespace quenrift
