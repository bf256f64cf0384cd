#include "carvers/byte_walk.h"

#include "engine/size_limit.h"

namespace quenrift {

bool LoadWithinLargestFile(CarveCandidate& candidate, int64_t n) {
  // The buffer holds the last loaded() bytes of the sectors taken so far.
  const int64_t taken = static_cast<int64_t>(candidate.claimed().size()) * candidate.bytesPerSector();
  const int64_t fileOffset = taken - candidate.loaded() + n;
  return fileOffset <= kLargestCarvedFile && candidate.EnsureLoaded(n);
}

}  // namespace quenrift
