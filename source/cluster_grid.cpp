/*
 * Turns a volume's geometry and an alignment in sectors into a byte grid.
 */
#include "source/cluster_grid.h"

namespace quenrift {

ClusterGrid GridOf(const VolumeGeometry& geometry, int64_t clusterAlignment) {
  ClusterGrid grid;
  grid.bytesPerSector = geometry.bytesPerSector;
  grid.unit = static_cast<int64_t>(geometry.sectorsPerCluster) * geometry.bytesPerSector;
  if (grid.unit <= 0) grid.unit = grid.bytesPerSector;
  // Adding unit lifts a negative remainder: sector -1 of 512 bytes, unit 4096, gives 3584.
  grid.base = (clusterAlignment * geometry.bytesPerSector % grid.unit + grid.unit) % grid.unit;
  return grid;
}

}  // namespace quenrift
