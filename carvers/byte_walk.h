#pragma once

#include <cstdint>

#include "engine/carve_candidate.h"

namespace quenrift {

// EnsureLoaded for walks that read every byte of a file and drop what they
// passed: false as well when the file would reach past the largest carved
// file, counted from its first byte, not from the buffer's.
bool LoadWithinLargestFile(CarveCandidate& candidate, int64_t n);

// The whole attempt of a carver that is one walk over every byte of its file:
// Walk(candidate).Follow() is true when the file's end was reached, end() the
// buffer position just past it. The sectors taken past that end are given back.
template <typename Walk>
void CarveByWalk(CarvingRun& run, int64_t startOffset) {
  CarveCandidate candidate(run, startOffset, BufferForm::Loading);
  if (!candidate.Started()) return;
  Walk walk(candidate);
  if (!walk.Follow()) return;
  candidate.ReleaseReadAhead(walk.end());
  candidate.Succeed();
}

}  // namespace quenrift
