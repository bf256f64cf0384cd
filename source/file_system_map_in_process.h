#pragma once

#include "source/file_system_map.h"

namespace quenrift {

// ReadFileSystemMap within this process and without its bounds: the library
// may take what it wants here. budget.stopped is asked at every step.
FileSystemReading ReadFileSystemMapInProcess(Volume& medium, const VolumeGeometry& geometry, SectorRun checkedRange,
                                             FileSystemBudget budget = {});

}  // namespace quenrift
