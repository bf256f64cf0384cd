#pragma once

#include <cstdint>
#include <span>

namespace quenrift {

// The text module as the build embedded it: one zlib stream of its image.
std::span<const uint8_t> EmbeddedTextModule();

}  // namespace quenrift
