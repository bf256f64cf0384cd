#pragma once

#include <cstdint>

#include "source/volume_geometry.h"

namespace quenrift {

// Where clusters begin on a medium: every unit bytes from base on, and so
// before base too (the partial cluster at the medium's start ends at base).
// The carving pass asks it in sectors, the rebuild in byte positions.
struct ClusterGrid {
  int64_t unit = 512;  // bytes per cluster
  int64_t base = 0;    // in [0, unit)
  int64_t bytesPerSector = 512;

  int64_t Remainder(int64_t position) const { return ((position - base) % unit + unit) % unit; }
  int64_t StartOf(int64_t position) const { return position - Remainder(position); }
  bool IsStart(int64_t position) const { return Remainder(position) == 0; }
  // True when bytes is a whole number of clusters, forward or back.
  bool WholeClusters(int64_t bytes) const { return bytes % unit == 0; }

  bool IsClusterStart(SectorNumber sector) const { return IsStart(sector * bytesPerSector); }
  SectorNumber ClusterStartOf(SectorNumber sector) const { return StartOf(sector * bytesPerSector) / bytesPerSector; }
  SectorNumber SectorsPerCluster() const { return unit / bytesPerSector; }
};

// The grid of a geometry whose clusters begin at sector clusterAlignment
// (taken modulo the cluster size).
ClusterGrid GridOf(const VolumeGeometry& geometry, int64_t clusterAlignment);

}  // namespace quenrift
