#pragma once

#include <cstdint>

#include "engine/file_format.h"

namespace quenrift {

inline constexpr TypeCode kTypeZip = 16;

// kTypeZip when the sector starts with a ZIP local file header.
Signature MatchZip(const uint8_t* sector);

// Claims a ZIP archive's sectors from its first local file header to the last
// byte of its end of central directory record; entry data two sectors long or
// more is claimed without being read.
void CarveZip(CarvingRun& run, int64_t startOffset);

}  // namespace quenrift
