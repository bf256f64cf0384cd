#pragma once

#include <string>

#include "source/volume_geometry.h"

namespace quenrift {

// A sector number as the user typed it into a field: a signed decimal number
// and nothing else. Anything else gives -1, which every range check refuses.
SectorNumber ParseSectorNumber(const std::string& text);

}  // namespace quenrift
