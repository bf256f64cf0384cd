#pragma once

#include <cstdint>

#include "engine/file_format.h"

namespace quenrift {

inline constexpr TypeCode kType7z = 18;

// kType7z when the sector starts with a 7z signature header of a format
// version from 0.2 to 0.4, the ones 7-Zip and p7zip have written.
Signature Match7z(const uint8_t* sector);

// Claims the sectors of a 7z archive (format 0.2 to 0.4) by the size its
// signature header gives, once the header's CRC holds; only the first sector
// is read.
void Carve7z(CarvingRun& run, int64_t startOffset);

}  // namespace quenrift
