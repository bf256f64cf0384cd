#pragma once

#include <cstdint>

#include "engine/file_format.h"

namespace quenrift {

inline constexpr TypeCode kTypePng = 9;

// kTypePng when the sector starts with the first four bytes of a PNG signature.
Signature MatchPng(const uint8_t* sector);

// Follows a PNG chunk by chunk to its IEND chunk and claims its sectors.
// IHDR, sRGB, gAMA, cHRM, PLTE, IDAT and IEND are stepped over by their
// lengths; any other chunk must be named in letters and carry a CRC that holds.
void CarvePng(CarvingRun& run, int64_t startOffset);

}  // namespace quenrift
