#pragma once

#include "engine/hit_list.h"

namespace quenrift {

// A short lowercase name of what the classifier found, for reports: "jpeg",
// "zip", "fat-directory"; "unknown" for a code it never gives.
const char* TypeName(TypeCode code);

}  // namespace quenrift
