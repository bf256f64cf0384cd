#pragma once

#include <optional>
#include <string>

#include "source/volume_geometry.h"

namespace quenrift {

// A sector number as the user typed it into a field: a signed decimal number
// of at most 64 bits and nothing else (no '+', no spaces); nothing otherwise.
std::optional<SectorNumber> ParseSectorNumber(const std::string& text);

}  // namespace quenrift
