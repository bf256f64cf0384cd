#pragma once

#include <cstdint>

#include "engine/file_format.h"

namespace quenrift {

inline constexpr TypeCode kTypeX3f = 25;

// kTypeX3f when the sector starts with "FOVb".
Signature MatchX3f(const uint8_t* sector);

// Claims the sectors of an X3F raw image: read forward from its "FOVb" header
// to the closing pointer at the directory near its end.
void CarveX3f(CarvingRun& run, int64_t startOffset);

}  // namespace quenrift
