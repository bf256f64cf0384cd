#pragma once

#include <vector>

#include "helpers/scratch_dir.h"
#include "helpers/test_medium.h"

namespace quenrift {

// Places three real PDFs of different sizes on medium (800 sectors at least),
// each in two pieces with stale bytes between them, so that the carve of each
// is damaged and each comes back from its pieces. Returns their first sectors.
std::vector<SectorNumber> PlaceThreeSplitPdfs(TestMedium& medium, const ScratchDir& tools);

}  // namespace quenrift
