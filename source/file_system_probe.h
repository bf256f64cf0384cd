#pragma once

#include "platform/volume.h"
#include "source/volume_geometry.h"

namespace quenrift {

// Whether a file system begins at sector first of the medium, counted in
// sectors of sectorSize bytes: a FAT, exFAT or NTFS boot sector there, or an
// ext superblock just past it. When one does, fills bytesPerSector,
// sectorsPerCluster, fsKind and alignOffset of detected, with clusters
// counted from the medium's sector 0, so that a partition's geometry holds
// for the whole disk's sector numbers. A boot sector whose sector size is not
// the medium's is not taken past sector 0: the two numberings would disagree.
bool ProbeFileSystemAt(Volume& medium, SectorNumber first, uint32_t sectorSize, VolumeGeometry& detected);

}  // namespace quenrift
