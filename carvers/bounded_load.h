#pragma once

#include <cstdint>

#include "engine/carve_candidate.h"

namespace quenrift {

// EnsureLoaded for walks that read every byte of a file and drop what they
// passed: false as well when the file would reach past the largest carved
// file, counted from its first byte, not from the buffer's.
bool LoadWithinLargestFile(CarveCandidate& candidate, int64_t n);

}  // namespace quenrift
