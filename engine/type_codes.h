#pragma once

#include "engine/hit_list.h"

namespace quenrift {

// The classifier's verdicts the engine itself acts on. Every other code
// belongs to its file format's row in the format table.
inline constexpr TypeCode kTypeNone = 0;
inline constexpr TypeCode kTypeJpegApp = 1;    // JPEG whose first marker is APP0 or APP1
inline constexpr TypeCode kTypeJpegOther = 2;  // JPEG with any other first marker
inline constexpr TypeCode kTypePdf = 22;
inline constexpr TypeCode kTypeFatDirectory = 100;

}  // namespace quenrift
