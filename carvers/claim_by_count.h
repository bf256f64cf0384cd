#pragma once

#include <cstdint>

#include "engine/carve_candidate.h"

namespace quenrift {

// For carvers that read only the first sector and know the file's length from
// its header: claims free sectors, unread, until fileBytes are covered (the hit
// sector counts as the first one's worth), reporting progress every 200
// sectors. Sectors other files own are stepped over and not counted. The end
// of the source ends the claiming early; what was claimed stays with the file.
void ClaimByCount(CarveCandidate& candidate, int64_t fileBytes);

}  // namespace quenrift
