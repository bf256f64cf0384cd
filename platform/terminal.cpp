#include "platform/terminal.h"

#include <unistd.h>

namespace quenrift {

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace quenrift
