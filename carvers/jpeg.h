#pragma once

#include <cstdint>

#include "engine/carving_run.h"

namespace quenrift {

// Follows a JPEG from its start-of-image marker through its marker segments
// and entropy-coded data to the end-of-image marker, and claims its sectors.
// Serves both the JFIF/Exif hits and those whose first marker is another one.
void CarveJpeg(CarvingRun& run, int64_t startOffset);

}  // namespace quenrift
