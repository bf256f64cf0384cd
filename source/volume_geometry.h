#pragma once

#include <cstdint>

namespace quenrift {

using SectorNumber = int64_t;

// The first four are the entries of the file-system list; the file systems
// after them are found by the probe but show as "OTHER" there.
enum FsKind : uint8_t { kFsFat = 0, kFsFat32 = 1, kFsNtfs = 2, kFsOther = 3, kFsExfat = 4, kFsExt = 5 };

struct VolumeGeometry {
  uint32_t bytesPerSector = 512;
  SectorNumber lastSector = -1;  // index of the last sector: sector count minus 1
  uint32_t sectorsPerCluster = 1;
  int32_t alignOffset = -1;  // where clusters begin, modulo sectorsPerCluster; -1 when unknown
  uint8_t fsKind = kFsOther;

  int64_t SourceBytes() const { return (lastSector + 1) * static_cast<int64_t>(bytesPerSector); }
  bool operator==(const VolumeGeometry&) const = default;
};

// The largest sector size the program reads; larger ones are refused at open.
inline constexpr uint32_t kMaxBytesPerSector = 4096;

}  // namespace quenrift
