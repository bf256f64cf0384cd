#pragma once

#include "platform/volume.h"
#include "source/volume_geometry.h"

namespace quenrift {

// Reads the first 512 bytes of the medium and, when they hold a FAT12, FAT16,
// FAT32, exFAT or NTFS boot sector, fills bytesPerSector, sectorsPerCluster,
// alignOffset and fsKind of detected. Returns false, leaving detected alone,
// when the sector is unreadable or not recognised, or when its sector size is
// not a power of two from 512 up or its cluster size is 0 (a damaged sector).
bool ProbeBootSector(Volume& volume, VolumeGeometry& detected);

// The same decision on bytes already read (at least 512 of them).
bool ProbeBootSectorBytes(const uint8_t* sector, VolumeGeometry& detected);

}  // namespace quenrift
