#include "source/live_files.h"

#include "source/scan_parameters.h"

namespace quenrift {

std::optional<FileSystemReading> ReadLiveFiles(SourceVolume& source, int reasonItem, const SectorRun& scanRange,
                                               std::function<bool()> stopped) {
  if (reasonItem != kReasonDeleted || source.medium() == nullptr) return std::nullopt;
  return ReadFileSystemMap(*source.medium(), source.activeGeometry, scanRange, {.stopped = std::move(stopped)});
}

}  // namespace quenrift
