#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/cluster_inference.h"

namespace quenrift {

// One line saying which cluster layout the file starts point to and how many
// of them agree: how sure the guess is.
std::string InferredLayoutNote(const InferredClusters& layout, uint32_t bytesPerSector);

// A warning when the cluster size chosen is larger than the one the medium
// has (found in its boot sector or inferred from its file starts): files would
// be cut at cluster starts that are none. Nothing when the choice fits.
std::optional<std::string> ClusterSizeWarning(uint32_t chosenSectorsPerCluster, uint32_t mediumSectorsPerCluster,
                                              uint32_t bytesPerSector, const std::string& foundBy);

}  // namespace quenrift
