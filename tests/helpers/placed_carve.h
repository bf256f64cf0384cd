#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/file_format.h"
#include "engine/claim_map.h"
#include "helpers/test_medium.h"

namespace quenrift {

// Where a test lays a file: on a medium of `sectors` sectors, from `first` on,
// stepping over `skip`, whose sectors another file owns (they are claimed
// before the carver runs). A sector named unreadable fails every read.
struct Placement {
  SectorNumber sectors = 64;
  SectorNumber first = 0;
  std::vector<SectorNumber> skip{};
  uint32_t sectorsPerCluster = 1;
  uint32_t bytesPerSector = 512;
  std::optional<SectorNumber> unreadable{};
};

struct CarveOutcome {
  ClaimMap before;  // just before the carver ran
  ClaimMap after;
  std::vector<SectorNumber> claimed;  // the sectors set in after, ascending
  std::vector<SectorNumber> progress;  // what the carver reported as next sector
};

// Lays file as placement says and runs the carver on its first sector.
CarveOutcome CarvePlaced(Carver carver, const std::vector<uint8_t>& file, const Placement& placement);

// The sectors set in the medium's claim map, ascending.
std::vector<SectorNumber> ClaimedSectors(TestMedium& medium);

// The sorted union of two sector lists.
std::vector<SectorNumber> Union(const std::vector<SectorNumber>& a, const std::vector<SectorNumber>& b);

// sectors (ascending) plus the sectors after the last one up to the end of its
// cluster, clusters starting at multiples of sectorsPerCluster.
std::vector<SectorNumber> WithClusterTail(std::vector<SectorNumber> sectors, uint32_t sectorsPerCluster);

}  // namespace quenrift
