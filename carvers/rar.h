#pragma once

#include <cstdint>

#include "engine/file_format.h"

namespace quenrift {

inline constexpr TypeCode kTypeRar = 15;

// kTypeRar when the sector starts with a RAR marker block (before RAR 5).
Signature MatchRar(const uint8_t* sector);

// Claims the sectors of a RAR archive by walking its blocks; kept only when
// the end-of-archive block is reached.
void CarveRar(CarvingRun& run, int64_t startOffset);

}  // namespace quenrift
