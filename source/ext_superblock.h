#pragma once

#include <cstdint>

#include "platform/volume.h"
#include "source/volume_geometry.h"

namespace quenrift {

// The superblock of an ext2, ext3 or ext4 file system lies 1024 bytes into
// the medium, past where a boot sector would be.
inline constexpr int kExtSuperblockEnd = 2048;

// When the first kExtSuperblockEnd bytes of the medium hold an ext
// superblock, fills detected with its geometry: sectors of bytesPerSector
// (the file system has no sector size of its own), one cluster a block, and
// blocks counted from the first byte of the medium. Returns false, leaving
// detected alone, when they do not, or when a block is not a whole number of
// sectors.
bool ProbeExtSuperblockBytes(const uint8_t* start, uint32_t bytesPerSector, VolumeGeometry& detected);

// The same, read from the medium.
bool ProbeExtSuperblock(Volume& volume, uint32_t bytesPerSector, VolumeGeometry& detected);

}  // namespace quenrift
