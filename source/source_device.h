#pragma once

#include <string>

#include "source/source_volume.h"

namespace quenrift {

// Whether a folder lies on the partition being read: files written there
// could overwrite the very sectors still to be rescued or copied.
bool IsOnSourceDevice(const std::string& folder, const SourceVolume& source);

// Whether path names the source itself: the image file being read (under any
// name or link) or the device node of the partition. Creating a file there
// would empty or overwrite the source.
bool IsTheSource(const std::string& path, const SourceVolume& source);

}  // namespace quenrift
