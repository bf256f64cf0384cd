#pragma once

#include "engine/carver_table.h"

namespace quenrift {

// Which carver follows each type code in the first walk.
const CarverTable& FirstWalkCarvers();

// The carver of the second walk, for JPEGs without an APP0 or APP1 marker.
Carver SecondWalkCarver();

}  // namespace quenrift
