#pragma once

#include <cstdint>

#include "engine/carving_run.h"

namespace quenrift {

// Follows a PNG chunk by chunk to its IEND chunk and claims its sectors. Only
// files made of IHDR, sRGB, gAMA, cHRM, PLTE, IDAT and IEND are followed.
void CarvePng(CarvingRun& run, int64_t startOffset);

}  // namespace quenrift
