#pragma once

#include "engine/file_format.h"

namespace quenrift {

// A short lowercase name of what the classifier found, for reports: "jpeg",
// "zip", "fat-directory"; "unknown" for a code it never gives.
const char* TypeName(FormatTable formats, TypeCode code);

}  // namespace quenrift
