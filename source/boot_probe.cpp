#include "source/boot_probe.h"

#include <cstring>

#include "support/endian.h"

namespace quenrift {
namespace {

bool HasText(const uint8_t* sector, int offset, const char (&text)[9]) {
  return std::memcmp(sector + offset, text, 8) == 0;
}

// FAT and NTFS only know power-of-two sectors of 512 bytes or more. Any other
// value (0 among them, which would divide by zero) comes from a damaged boot
// sector, and reading the medium in such steps would miss every file start.
bool IsSectorSizeOfAVolume(uint32_t bytesPerSector) {
  return bytesPerSector >= 512 && (bytesPerSector & (bytesPerSector - 1)) == 0;
}

// exFAT keeps its sizes as powers of two, and the start of its clusters in
// sectors; the fields FAT uses for them are zero there.
bool ProbeExfatBootSector(const uint8_t* sector, VolumeGeometry& detected) {
  const uint32_t sectorShift = sector[108];
  const uint32_t clusterShift = sector[109];
  // Sectors of 512 to 4096 bytes, clusters of at most 32 MiB, as the format allows.
  if (sectorShift < 9 || sectorShift > 12 || sectorShift + clusterShift > 25) return false;
  const uint32_t sectorsPerCluster = uint32_t{1} << clusterShift;
  const uint32_t clusterHeap = ReadLe32(sector + 88);
  detected.bytesPerSector = uint32_t{1} << sectorShift;
  detected.sectorsPerCluster = sectorsPerCluster;
  detected.alignOffset = static_cast<int32_t>(clusterHeap % sectorsPerCluster);
  detected.fsKind = kFsExfat;
  return true;
}

}  // namespace

bool ProbeBootSectorBytes(const uint8_t* sector, VolumeGeometry& detected) {
  if (HasText(sector, 3, "EXFAT   ")) return ProbeExfatBootSector(sector, detected);
  uint8_t fsKind = 0;
  uint32_t fatSize = 0;
  if (HasText(sector, 54, "FAT12   ") || HasText(sector, 54, "FAT16   ")) {
    fsKind = kFsFat;
    fatSize = ReadLe16(sector + 22);
  } else if (HasText(sector, 82, "FAT32   ")) {
    fsKind = kFsFat32;
    fatSize = ReadLe32(sector + 36);
  } else if (HasText(sector, 3, "NTFS    ")) {
    fsKind = kFsNtfs;
  } else {
    return false;
  }

  const uint32_t bytesPerSector = ReadLe16(sector + 11);
  const uint32_t sectorsPerCluster = sector[13];
  // The alignment below is taken modulo the cluster size: no cluster, no volume.
  if (!IsSectorSizeOfAVolume(bytesPerSector) || sectorsPerCluster == 0) return false;

  int32_t alignOffset = 0;
  if (fsKind != kFsNtfs) {
    const uint32_t reserved = ReadLe16(sector + 14);
    const uint32_t numberOfFats = sector[16];
    const uint32_t rootEntries = ReadLe16(sector + 17);
    // 32-bit arithmetic (wrapping on absurd values), root-directory term
    // truncated, as FAT drivers compute it.
    const uint32_t firstDataSector = reserved + numberOfFats * fatSize + (rootEntries * 32) / bytesPerSector;
    alignOffset = static_cast<int32_t>(firstDataSector % sectorsPerCluster);
  }
  detected.bytesPerSector = bytesPerSector;
  detected.sectorsPerCluster = sectorsPerCluster;
  detected.alignOffset = alignOffset;
  detected.fsKind = fsKind;
  return true;
}

bool ProbeBootSector(Volume& volume, VolumeGeometry& detected) {
  uint8_t sector[512];
  if (volume.ReadAt(sector, sizeof sector, 0) != static_cast<int64_t>(sizeof sector)) return false;
  return ProbeBootSectorBytes(sector, detected);
}

}  // namespace quenrift
