#pragma once

#include <cstdint>

#include "engine/file_format.h"

namespace quenrift {

// Access databases are recorded where they start but not carved.
inline constexpr TypeCode kTypeJetDb = 6;

// kTypeJetDb when "Standard Jet DB" stands at 4.
Signature MatchJetDatabase(const uint8_t* sector);

}  // namespace quenrift
