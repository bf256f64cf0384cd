#pragma once

#include <cstdint>
#include <string>

#include "source/source_volume.h"
#include "support/prompter.h"

namespace quenrift {

// The checks a run makes before it looks at its range, in the order the user
// meets them: some file kind is asked for, and the target folder exists, lies
// off the source and takes files (found by creating one and removing it, so
// that a folder that refuses files costs one message instead of a failed
// write for every PDF). A failure shows its message and returns false.
bool CheckRunTarget(const SourceVolume& source, uint32_t fileKindMask, const std::string& targetFolder,
                    Prompter& prompter);

// Tells that the scan range cannot be scanned (detail follows the text) where
// a run would tell it: after the checks of the target, which come first.
void RefuseScanRange(const SourceVolume& source, uint32_t fileKindMask, const std::string& targetFolder,
                     const std::string& detail, Prompter& prompter);

}  // namespace quenrift
