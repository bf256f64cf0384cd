/*
 * Sorts, joins and counts runs of sectors whose ends are both included. Joining sorts first and
 * then merges in one pass; the counts against covering runs or clusters rely on ascending,
 * disjoint input, which lets them walk forward once.
 */
#include "source/sector_run_set.h"

#include <algorithm>
#include <optional>

namespace quenrift {
namespace {

void SortRuns(std::vector<SectorRun>& runs) {
  std::sort(runs.begin(), runs.end(),
            [](const SectorRun& a, const SectorRun& b) { return a.first != b.first ? a.first < b.first : a.last < b.last; });
}

// Joins sorted runs; a shared sector is told to sharedFound.
void JoinSorted(std::vector<SectorRun>& runs, bool& sharedFound) {
  size_t kept = 0;
  for (size_t i = 0; i < runs.size(); ++i) {
    if (kept > 0 && runs[i].first <= runs[kept - 1].last + 1) {
      if (runs[i].first <= runs[kept - 1].last) sharedFound = true;
      // An earlier run may reach past this one: 0-9 followed by 2-3 has to stay 0-9.
      runs[kept - 1].last = std::max(runs[kept - 1].last, runs[i].last);
    } else {
      runs[kept++] = runs[i];
    }
  }
  runs.resize(kept);
}

int64_t FloorDivide(int64_t value, int64_t divisor) {
  const int64_t quotient = value / divisor;
  // Division truncates toward zero, so a sector before the alignment needs one less: -1 / 8 gives
  // 0, but the floor is -1.
  return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? quotient - 1 : quotient;
}

}  // namespace

bool JoinDisjointRuns(std::vector<SectorRun>& runs) {
  SortRuns(runs);
  // Joined in a copy, because a shared sector may turn up after other runs have already been
  // merged.
  std::vector<SectorRun> joined = runs;
  bool shared = false;
  JoinSorted(joined, shared);
  if (shared) return false;
  runs = std::move(joined);
  return true;
}

void JoinRuns(std::vector<SectorRun>& runs) {
  SortRuns(runs);
  bool shared = false;
  JoinSorted(runs, shared);
}

int64_t CountSectors(const std::vector<SectorRun>& runs) {
  int64_t count = 0;
  for (const SectorRun& run : runs) count += run.last - run.first + 1;
  return count;
}

int64_t CountSectorsOutside(const std::vector<SectorRun>& runs, const std::vector<SectorRun>& covering) {
  int64_t outside = 0;
  size_t c = 0;
  for (const SectorRun& run : runs) {
    SectorNumber next = run.first;  // the first sector of run not yet counted
    while (next <= run.last) {
      while (c < covering.size() && covering[c].last < next) ++c;
      if (c == covering.size() || covering[c].first > run.last) {
        outside += run.last - next + 1;
        break;
      }
      if (covering[c].first > next) outside += covering[c].first - next;
      // Run 0-9 against covering 3-5 adds 3 for sectors 0-2, resumes at 6 and adds 4.
      next = covering[c].last + 1;
    }
  }
  return outside;
}

int64_t CountClustersTouched(const std::vector<SectorRun>& runs, int64_t sectorsPerCluster, int64_t alignment) {
  if (sectorsPerCluster < 1) sectorsPerCluster = 1;
  int64_t count = 0;
  std::optional<int64_t> lastCounted;
  for (const SectorRun& run : runs) {
    int64_t first = FloorDivide(run.first - alignment, sectorsPerCluster);
    const int64_t last = FloorDivide(run.last - alignment, sectorsPerCluster);
    // Neighbouring runs can meet in one cluster: with 8 sectors per cluster and alignment 0, runs
    // 0-3 and 5-9 count cluster 0 once, 2 in all.
    if (lastCounted && first <= *lastCounted) first = *lastCounted + 1;
    if (first <= last) {
      count += last - first + 1;
      lastCounted = last;
    }
  }
  return count;
}

}  // namespace quenrift
