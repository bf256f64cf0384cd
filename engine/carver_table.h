#pragma once

#include <array>
#include <cstdint>

#include "engine/carving_run.h"
#include "engine/hit_list.h"

namespace quenrift {

// A carver follows one file from its hit's byte offset and claims its sectors.
using Carver = void (*)(CarvingRun& run, int64_t startOffset);

// The first walk's carver for each type code 0..26; an empty row means the
// code is recorded but nothing is carved.
inline constexpr TypeCode kLastFileTypeCode = 26;
using CarverTable = std::array<Carver, kLastFileTypeCode + 1>;

}  // namespace quenrift
