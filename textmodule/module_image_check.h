#pragma once

#include <cstdint>
#include <span>

namespace quenrift {

// True when a 64-bit little-endian ELF image is shorter than its own program
// headers say: its header table or a loadable segment's file bytes run past
// the end. The system loader trusts those sizes and faults on a page beyond
// the end of the file, so such an image must be refused before it is opened.
// Anything else is left to the loader, which refuses what it cannot use.
bool ImageIsCutShort(std::span<const uint8_t> image);

}  // namespace quenrift
