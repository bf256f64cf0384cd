#pragma once

#include <cstdint>
#include <vector>

#include "engine/hit_list.h"
#include "source/sector_run.h"

namespace quenrift {

// How far a survey had come: a stopped run goes on from here instead of
// reading the sectors before next again.
struct SurveyCheckpoint {
  SectorNumber next = 0;  // the first sector not yet classified
  HitList hits;           // every hit before next, in sector order
  std::vector<SectorRun> unreadable;  // the sectors that could not be read so far
};

// Where the survey's state is told to the observer.
enum class SurveyPoint { OnTheWay, Stopped, Done };

// Sectors surveyed between two points on the way: a stopped run loses at
// most a 64th of its survey, and a large medium is told no more often than
// every 2^21 sectors (1 GiB of 512-byte sectors), so what is kept of the
// hits is rewritten a bounded number of times.
inline int64_t SurveyCheckpointInterval(int64_t sectors) {
  constexpr int64_t kFewest = 4096;
  constexpr int64_t kMost = int64_t{1} << 21;
  return sectors / 64 < kFewest ? kFewest : sectors / 64 > kMost ? kMost : sectors / 64;
}

}  // namespace quenrift
