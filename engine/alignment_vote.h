#pragma once

#include <cstdint>

#include "engine/hit_list.h"
#include "source/volume_geometry.h"

namespace quenrift {

// Where clusters begin, for the carving pass. When the geometry does not know
// it and a cluster has more than one sector, the hits vote for it and the
// hits that do not start a cluster are dropped; otherwise it is alignOffset.
int32_t SettleClusterAlignment(const VolumeGeometry& geometry, HitList& hits);

// The vote itself: the remainder modulo sectorsPerCluster that most hit
// sectors share (a JPEG without APP0/APP1 counts half, a tie goes to the
// smallest remainder). Hits with another remainder are removed.
int32_t VoteClusterAlignment(HitList& hits, uint32_t sectorsPerCluster);

}  // namespace quenrift
