#pragma once

#include <cstdint>
#include <optional>

#include "engine/hit_list.h"

namespace quenrift {

// The cluster layout that the file starts of a survey point to, on a medium
// whose file system no longer tells it.
struct InferredClusters {
  uint32_t sectorsPerCluster = 1;
  int32_t alignment = 0;  // where clusters begin, modulo sectorsPerCluster
  uint32_t agreeing = 0;  // file starts that begin a cluster of this layout
  uint32_t counted = 0;   // file starts that took part
  bool operator==(const InferredClusters&) const = default;
};

// Files are written from the start of a cluster, so on a medium with clusters
// of N sectors their starts share one remainder modulo N. The layout is grown
// from one sector by doubling while the file starts keep to one remainder;
// nothing is inferred when they never clearly do. Starts that a file holds
// inside itself (a JPEG without APP0/APP1 marker, directory sectors) do not
// take part. The result is at most the largest cluster size the program offers
// (32 KiB); a medium with larger clusters is then carved in clusters of that
// size, which still begin where its own do.
std::optional<InferredClusters> InferClusterLayout(const HitList& hits, uint32_t bytesPerSector);

}  // namespace quenrift
