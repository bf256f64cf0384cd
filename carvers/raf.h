#pragma once

#include <cstdint>

#include "engine/file_format.h"

namespace quenrift {

inline constexpr TypeCode kTypeRaf = 26;

// kTypeRaf when the sector starts with "FUJIFILMCCD-RAW ".
Signature MatchRaf(const uint8_t* sector);

// Claims the sectors of a RAF raw image by the end its fixed header gives;
// only the first sector is read.
void CarveRaf(CarvingRun& run, int64_t startOffset);

}  // namespace quenrift
