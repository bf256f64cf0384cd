#pragma once

#include <cstdint>
#include <vector>

#include "source/volume_geometry.h"

namespace quenrift {

using TypeCode = int32_t;

struct HitRecord {
  SectorNumber sector = 0;  // for a directory hit, advanced while its cluster is claimed
  TypeCode typeCode = 0;    // never 0
  bool operator==(const HitRecord&) const = default;
};

// The hits of a survey, in ascending sector order.
using HitList = std::vector<HitRecord>;

}  // namespace quenrift
