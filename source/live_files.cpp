#include "source/live_files.h"

#include "source/scan_parameters.h"
#include "source/volume_slice.h"

namespace quenrift {
namespace {

void Shift(SectorRun& run, SectorNumber by) {
  run.first += by;
  run.last += by;
}

// A file system read from its own first sector counts from there; the run counts from the medium's.
void ShiftSectors(FileSystemMap& map, SectorNumber by) {
  for (SectorRun& run : map.taken) Shift(run, by);
  for (DeletedName& name : map.deletedNames) {
    name.firstSector += by;
    for (SectorRun& run : name.runs) Shift(run, by);
  }
}

// The file system whose boot sector is sector start of the source, read as
// if its image had been given: geometry and ranges in its own sector numbers.
FileSystemReading ReadFileSystemFrom(SourceVolume& source, SectorNumber start, const SectorRun& scanRange,
                                     FileSystemBudget budget) {
  const VolumeGeometry& geometry = source.activeGeometry;
  VolumeSlice slice(*source.medium(), start * geometry.bytesPerSector,
                    (geometry.lastSector - start + 1) * geometry.bytesPerSector);
  VolumeGeometry own = geometry;
  own.lastSector -= start;
  if (own.alignOffset >= 0) {
    own.alignOffset = static_cast<int32_t>(((own.alignOffset - start) % own.sectorsPerCluster + own.sectorsPerCluster) %
                                           own.sectorsPerCluster);
  }
  FileSystemReading reading =
      ReadFileSystemMap(slice, own, {scanRange.first - start, scanRange.last - start}, std::move(budget));
  if (reading.map) ShiftSectors(*reading.map, start);
  return reading;
}

}  // namespace

std::optional<FileSystemReading> ReadLiveFiles(SourceVolume& source, int reasonItem, const SectorRun& scanRange,
                                               std::function<bool()> stopped) {
  if (reasonItem != kReasonDeleted || source.medium() == nullptr) return std::nullopt;
  FileSystemBudget budget{.stopped = std::move(stopped)};
  if (const SectorNumber start = source.fileSystemStart(); start > 0) {
    return ReadFileSystemFrom(source, start, scanRange, std::move(budget));
  }
  return ReadFileSystemMap(*source.medium(), source.activeGeometry, scanRange, std::move(budget));
}

}  // namespace quenrift
