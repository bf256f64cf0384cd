#pragma once

#include <cstdint>

#include "engine/file_format.h"

namespace quenrift {

inline constexpr TypeCode kTypeAsfFileProperties = 13;  // the file-properties object comes first
inline constexpr TypeCode kTypeAsfOther = 20;           // another object comes first

// When the sector starts with an ASF header object: which object follows it.
Signature MatchAsf(const uint8_t* sector);

// ASF files (WMA, WMV) whose File Properties Object comes first in the header:
// claims as many sectors as its file size field says; only the first sector is read.
void CarveAsfBySize(CarvingRun& run, int64_t startOffset);

// Other ASF files: walks the top-level objects up to and including the Data
// Object, loading headers and claiming large objects unread.
void CarveAsfObjects(CarvingRun& run, int64_t startOffset);

}  // namespace quenrift
