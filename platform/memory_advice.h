#pragma once

#include <cstddef>

namespace quenrift {

// Asks the system to back a large buffer with huge pages, so that filling it
// takes a few hundred page faults instead of tens of thousands. Only advice:
// nothing changes where the system does not offer them.
void PreferHugePages(void* start, size_t length);

}  // namespace quenrift
