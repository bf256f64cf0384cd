#include "source/file_system_map.h"

namespace quenrift {

// Built without The Sleuth Kit's library: the carve goes on without the live
// files' sectors kept out, as with --no-fs, and the user is told why.
FileSystemReading ReadFileSystemMap(Volume&, const VolumeGeometry&, SectorRun, FileSystemBudget) {
  return {std::nullopt, FileSystemRefusal::NotInThisBuild};
}

}  // namespace quenrift
