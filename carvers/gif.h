#pragma once

#include <cstdint>

#include "engine/file_format.h"

namespace quenrift {

inline constexpr TypeCode kTypeGif = 3;

// kTypeGif when the sector starts with a GIF87a or GIF89a signature.
Signature MatchGif(const uint8_t* sector);

// Follows a GIF (87a or 89a) block by block, through its colour tables,
// images and extensions and their sub-blocks, to its trailer, and claims its
// sectors.
void CarveGif(CarvingRun& run, int64_t startOffset);

}  // namespace quenrift
