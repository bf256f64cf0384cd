#pragma once

#include "cli/command_line.h"

namespace quenrift {

// Opens the source and prints its geometry; returns the exit status.
int RunProbeCommand(const ProbeOptions& options);

}  // namespace quenrift
