#include "source/live_files.h"

#include "source/scan_parameters.h"
#include "source/sector_number_text.h"

namespace quenrift {

std::optional<FileSystemReading> ReadLiveFiles(SourceVolume& source, int reasonItem, const std::string& scanFirstText,
                                               const std::string& scanLastText) {
  if (reasonItem != kReasonDeleted || source.medium() == nullptr) return std::nullopt;
  const SectorRun range{ParseSectorNumber(scanFirstText), ParseSectorNumber(scanLastText)};
  if (range.first < 0 || range.first > range.last) return std::nullopt;
  return ReadFileSystemMap(*source.medium(), source.activeGeometry, range);
}

}  // namespace quenrift
