#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "rebuild/medium_reader.h"
#include "rebuild/object_index.h"

namespace quenrift {

// Reads the given medium ranges ([first, last) each, ascending, not
// overlapping) once and indexes them. between is called after every chunk
// with the position reached; when it returns false the pass stops and
// returns false.
bool BuildIndex(MediumReader& reader, const std::vector<std::pair<int64_t, int64_t>>& ranges, ObjectIndex& index,
                const std::function<bool(int64_t)>& between);

// Merges overlapping or touching ranges, clipped to [0, size).
std::vector<std::pair<int64_t, int64_t>> MergeRanges(std::vector<std::pair<int64_t, int64_t>> ranges, int64_t size);

}  // namespace quenrift
