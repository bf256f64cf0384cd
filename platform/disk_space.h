#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quenrift {

// Bytes an ordinary user may still write on the file system that holds path
// (an existing file or folder); nothing when the system cannot tell.
std::optional<int64_t> FreeBytesAt(const std::string& path);

}  // namespace quenrift
