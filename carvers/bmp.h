#pragma once

#include <cstdint>

#include "engine/file_format.h"

namespace quenrift {

inline constexpr TypeCode kTypeBmp = 4;

// kTypeBmp when the sector starts with "BM" and the reserved field at 6 is 0;
// kTypeNone when the field is set.
Signature MatchBmp(const uint8_t* sector);

// Claims the sectors of a Windows bitmap by the file length in its header;
// only the first sector is read.
void CarveBmp(CarvingRun& run, int64_t startOffset);

}  // namespace quenrift
