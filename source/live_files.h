#pragma once

#include <optional>
#include <string>

#include "source/file_system_map.h"
#include "source/source_volume.h"

namespace quenrift {

// With files deleted from a file system still in use, what it says of its
// live files, checked over the scan range as the user typed it; nothing for
// the other reasons (an entry of the reason list), or for a range the run will
// refuse anyway.
std::optional<FileSystemReading> ReadLiveFiles(SourceVolume& source, int reasonItem, const std::string& scanFirstText,
                                               const std::string& scanLastText);

}  // namespace quenrift
