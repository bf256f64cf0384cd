#pragma once

#include "cli/command_line.h"

namespace quenrift {

// Opens the source and copies the range into a new image file, with a
// progress line on stderr; returns the exit status.
int RunBackupCommand(const BackupOptions& options);

}  // namespace quenrift
