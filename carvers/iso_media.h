#pragma once

#include <cstdint>

#include "engine/file_format.h"

namespace quenrift {

inline constexpr TypeCode kTypeIsoMp4 = 19;
inline constexpr TypeCode kTypeIso3gp = 23;
inline constexpr TypeCode kTypeIsoOther = 24;

// When the sector starts with a file-type box of less than 64 KiB: its brand,
// "mp4", "3gp" or another.
Signature MatchIsoMedia(const uint8_t* sector);

// Claims an ISO base media file (MP4, 3GP and kin): after its file-type box,
// walks the top-level boxes by size and takes the file to end where the first
// box of a type it does not follow begins.
void CarveMp4(CarvingRun& run, int64_t startOffset);

}  // namespace quenrift
