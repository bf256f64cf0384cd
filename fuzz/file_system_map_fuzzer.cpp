// The file-system reading on any small medium, with the geometry its boot
// sector gives: it ends within its budget, and a map it makes keeps to the
// medium and to its own rules.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/memory_volume.h"
#include "source/file_system_map_in_process.h"
#include "source/source_volume.h"

namespace {

using namespace quenrift;

void CheckMap(const FileSystemMap& map, const VolumeGeometry& geometry) {
  SectorNumber previousLast = -2;
  int64_t sectors = 0;
  for (const SectorRun& run : map.taken) {
    Require(run.first <= run.last, "a run holds a sector");
    Require(run.first > previousLast + 1, "runs ascend, apart");
    Require(run.first >= 0 && run.last <= geometry.lastSector, "runs lie on the medium");
    sectors += run.last - run.first + 1;
    previousLast = run.last;
  }
  Require(sectors == map.takenSectors, "the count of taken sectors");
  Require(map.takenClusters <= map.takenSectors, "no more clusters than sectors");
  SectorNumber previousName = -1;
  for (const DeletedName& name : map.deletedNames) {
    Require(name.firstSector > previousName, "one name a sector, ascending");
    Require(name.firstSector >= 0 && name.firstSector <= geometry.lastSector, "names point onto the medium");
    Require(!name.runs.empty() && name.runs.front().first <= name.firstSector &&
                name.firstSector <= name.runs.front().last,
            "the first run holds the first sector");
    Require(name.heldData.empty() || static_cast<int64_t>(name.heldData.size()) == name.bytes,
            "held data is the whole file");
    for (const SectorRun& run : name.runs) {
      Require(run.first <= run.last && run.first >= 0 && run.last <= geometry.lastSector, "runs lie on the medium");
    }
    previousName = name.firstSector;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SourceVolume source;
  if (!source.OpenMedium(std::make_unique<MemoryVolume>(std::vector<uint8_t>(data, data + size)), "fuzz").ok()) {
    return 0;
  }
  const VolumeGeometry& geometry = source.detectedGeometry;
  // A small budget keeps every input quick: one that still takes long is
  // spent inside the library, and shows as a timeout.
  const FileSystemReading reading =
      ReadFileSystemMapInProcess(*source.medium(), geometry, {0, geometry.lastSector}, FileSystemBudget{1 << 16});
  if (reading.map) CheckMap(*reading.map, geometry);
  return 0;
}
