#include "platform/terminal.h"

#include <unistd.h>

namespace quenrift {

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

// A terminal here shows the locale's encoding, UTF-8, already.
void UseUtf8Console() {}

}  // namespace quenrift
