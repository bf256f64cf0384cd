#pragma once

#include "cli/command_line.h"

namespace quenrift {

// Opens the source and prints one sector as the sector viewer shows it;
// returns the exit status.
int RunViewCommand(const ViewOptions& options);

}  // namespace quenrift
