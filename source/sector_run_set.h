#pragma once

#include <cstdint>
#include <vector>

#include "source/sector_run.h"

namespace quenrift {

// Sorts runs by their first sector and joins those that touch or overlap.
// Returns false, leaving runs sorted but not joined, when two of them share
// a sector.
bool JoinDisjointRuns(std::vector<SectorRun>& runs);

// Sorts and joins runs that touch or overlap.
void JoinRuns(std::vector<SectorRun>& runs);

int64_t CountSectors(const std::vector<SectorRun>& runs);

// The number of sectors of runs that lie in none of covering; both ascending
// and disjoint.
int64_t CountSectorsOutside(const std::vector<SectorRun>& runs, const std::vector<SectorRun>& covering);

// The number of clusters that hold a sector of runs (ascending, disjoint),
// with clusters of sectorsPerCluster beginning at sectors congruent to
// alignment.
int64_t CountClustersTouched(const std::vector<SectorRun>& runs, int64_t sectorsPerCluster, int64_t alignment);

}  // namespace quenrift
