#pragma once

#include <cstdint>

#include "engine/file_format.h"

namespace quenrift {

inline constexpr TypeCode kTypeId3 = 8;

// kTypeId3 when the sector starts with "ID3", an ID3v2 tag.
Signature MatchId3(const uint8_t* sector);

// Follows an MP3 that starts with an ID3v2 tag: the tag by its size, then
// MPEG audio frames (MPEG 1, 2 and 2.5, layers I to III) by the lengths their
// headers give while they keep to the first frame's version, layer and sample
// rate, then an ID3v1 tag when one follows, and claims its sectors. A few
// frames must follow the tag for the file to count.
void CarveMp3(CarvingRun& run, int64_t startOffset);

}  // namespace quenrift
