#pragma once

#include <functional>
#include <optional>

#include "source/file_system_map.h"
#include "source/sector_run.h"
#include "source/source_volume.h"

namespace quenrift {

// With files deleted from a file system still in use, what it says of its
// live files, checked over the scan range; nothing for the other reasons (an
// entry of the reason list). The reading ends, refused, once stopped says so.
std::optional<FileSystemReading> ReadLiveFiles(SourceVolume& source, int reasonItem, const SectorRun& scanRange,
                                               std::function<bool()> stopped = {});

}  // namespace quenrift
