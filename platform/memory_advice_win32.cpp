#include "platform/memory_advice.h"

namespace quenrift {

// Windows backs only memory allocated as such with large pages, and only for
// users granted the right to lock pages; a buffer already made cannot ask.
void PreferHugePages(void*, size_t) {}

}  // namespace quenrift
