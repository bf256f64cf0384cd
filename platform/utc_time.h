#pragma once

#include <cstdint>
#include <string>

namespace quenrift {

// The current time, UTC, as 2026-12-15T19:40:00Z.
std::string UtcNow();

// A time given in seconds since 1970-01-01 UTC, written the same way.
std::string UtcTimeText(int64_t secondsSince1970);

}  // namespace quenrift
