#pragma once

#include <cstdint>

#include "engine/file_format.h"

namespace quenrift {

inline constexpr TypeCode kTypeCab = 17;

// kTypeCab when the sector starts with "MSCF".
Signature MatchCab(const uint8_t* sector);

// Claims the sectors of a cabinet file by the size in its header; only the
// first sector is read.
void CarveCab(CarvingRun& run, int64_t startOffset);

}  // namespace quenrift
