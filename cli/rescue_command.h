#pragma once

#include "cli/command_line.h"

namespace quenrift {

// Opens the source, sets the scan parameters as the window's lists would,
// runs the rescue and reports; returns the exit status.
int RunRescueCommand(const RescueOptions& options);

}  // namespace quenrift
