#pragma once

#include <string>

namespace quenrift {

// The current time, UTC, as 2026-12-15T19:40:00Z.
std::string UtcNow();

}  // namespace quenrift
