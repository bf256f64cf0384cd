#include "engine/alignment_vote.h"

#include <cstddef>
#include <vector>

#include "engine/type_codes.h"

namespace quenrift {

int32_t SettleClusterAlignment(const VolumeGeometry& geometry, HitList& hits) {
  if (geometry.alignOffset == -1 && geometry.sectorsPerCluster > 1) {
    return VoteClusterAlignment(hits, geometry.sectorsPerCluster);
  }
  // With one sector per cluster every sector starts one, whatever the value.
  return geometry.alignOffset;
}

int32_t VoteClusterAlignment(HitList& hits, uint32_t sectorsPerCluster) {
  const int64_t clusterSectors = sectorsPerCluster;
  std::vector<double> votes(sectorsPerCluster, 0.0);
  for (const HitRecord& hit : hits) {
    // A JPEG whose first marker is not APP0/APP1 is often embedded in another
    // file (a preview, a video frame), so it is the weaker witness.
    votes[static_cast<size_t>(hit.sector % clusterSectors)] += hit.typeCode == kTypeJpegOther ? 0.5 : 1.0;
  }
  size_t best = 0;
  for (size_t remainder = 1; remainder < votes.size(); ++remainder) {
    if (votes[remainder] > votes[best]) best = remainder;
  }
  const int64_t alignment = static_cast<int64_t>(best);
  std::erase_if(hits, [&](const HitRecord& hit) { return hit.sector % clusterSectors != alignment; });
  return static_cast<int32_t>(best);
}

}  // namespace quenrift
