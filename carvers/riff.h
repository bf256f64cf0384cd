#pragma once

#include <cstdint>

#include "engine/file_format.h"

namespace quenrift {

inline constexpr TypeCode kTypeRiffAvi = 7;
inline constexpr TypeCode kTypeRiffWave = 10;
inline constexpr TypeCode kTypeRiffAcon = 11;  // animated cursor
inline constexpr TypeCode kTypeRiffCdxa = 12;

// The RIFF form type at 8 when the sector starts with "RIFF"; kTypeNone for a
// form type not listed above.
Signature MatchRiff(const uint8_t* sector);

// Claims the sectors of a RIFF file (AVI, WAVE, animated cursor, CD-XA) by
// the length in its header; only the first sector is read.
void CarveRiff(CarvingRun& run, int64_t startOffset);

}  // namespace quenrift
