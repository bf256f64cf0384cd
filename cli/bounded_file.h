#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quenrift {

// The whole file at path when it holds at most limit bytes; nothing when it
// cannot be read whole or is larger. Its size is asked before anything is
// set aside, so a file that a user grew never decides an allocation.
std::optional<std::string> ReadFileUpTo(const std::string& path, int64_t limit);

}  // namespace quenrift
