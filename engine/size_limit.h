#pragma once

#include <cstdint>

namespace quenrift {

// The most bytes of one file that the carvers which load or count by header
// fields will follow (100 MiB): it bounds memory and time for a false hit.
inline constexpr int64_t kLargestCarvedFile = 104857600;

}  // namespace quenrift
