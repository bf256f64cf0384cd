#pragma once

#include <cstdint>

#include "engine/carving_run.h"

namespace quenrift {

// Claims an ISO base media file (MP4, 3GP and kin): after its file-type box,
// walks the top-level boxes by size and takes the file to end where the first
// box of a type it does not follow begins.
void CarveMp4(CarvingRun& run, int64_t startOffset);

}  // namespace quenrift
