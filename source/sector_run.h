#pragma once

#include "source/volume_geometry.h"

namespace quenrift {

// A stretch of consecutive sectors, both ends included.
struct SectorRun {
  SectorNumber first = 0;
  SectorNumber last = 0;
  bool operator==(const SectorRun&) const = default;
};

}  // namespace quenrift
