#pragma once

#include <cstdint>

#include "engine/file_format.h"

namespace quenrift {

inline constexpr TypeCode kTypeOle2 = 5;

// kTypeOle2 when the sector starts with a compound file's signature.
Signature MatchOle2(const uint8_t* sector);

// Claims a compound file (OLE2 structured storage): gathers its FAT through
// the DIFAT, loads the file to its last allocated sector and keeps the claims
// when the directory chain reaches its end marker.
void CarveOle2(CarvingRun& run, int64_t startOffset);

}  // namespace quenrift
