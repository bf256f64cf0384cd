#pragma once

#include <cstdint>

#include "engine/file_format.h"

namespace quenrift {

inline constexpr TypeCode kTypeOoxml = 21;

// kTypeOoxml when the sector starts with a ZIP local file header for the
// content-types part.
Signature MatchOoxml(const uint8_t* sector);

// Claims an Office Open XML package (a ZIP archive whose first entry is the
// content-types part) by walking its ZIP records, reading every byte.
void CarveOoxml(CarvingRun& run, int64_t startOffset);

}  // namespace quenrift
