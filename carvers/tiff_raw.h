#pragma once

#include <cstdint>

#include "engine/file_format.h"

namespace quenrift {

inline constexpr TypeCode kTypeTiffRaw = 14;

// kTypeTiffRaw when the sector starts with the header of a TIFF or of a raw
// format built like one.
Signature MatchTiffRaw(const uint8_t* sector);

// Follows a TIFF file, or a camera raw file built on TIFF, through its image
// file directories and the blocks they point to, and claims its sectors up to
// the farthest byte any of them reaches.
void CarveTiffRaw(CarvingRun& run, int64_t startOffset);

}  // namespace quenrift
