#pragma once

#include <string>

#include "source/source_volume.h"

namespace quenrift {

// Opens SOURCE as the window would: a block device as a partition ("Open
// Drive"), anything else as an image file ("Open IMG file"). On failure the
// catalogue's text and the reason are printed and false is returned.
bool OpenSourceOrReport(SourceVolume& source, const std::string& path, OpenOutcome& outcome);

std::string FileSystemName(uint8_t fsKind);

}  // namespace quenrift
