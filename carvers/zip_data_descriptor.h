#pragma once

#include <cstdint>

#include "engine/carve_candidate.h"

namespace quenrift {

// A local file header written by a tool that streamed the entry (general
// purpose flag bit 3) may leave the sizes at zero: its data then ends with a
// data descriptor. Moves pos, at the first byte of the data, past that
// descriptor: the first one whose compressed size is the length of the data
// before it (32-bit sizes or ZIP64 ones, with or without its signature) and
// that a ZIP record follows. False when no such descriptor is found before
// the source ends, the data outgrows the largest carved file, or the pass has
// spent what such scans may read.
bool StepOverDescribedData(CarveCandidate& candidate, int64_t& pos);

}  // namespace quenrift
