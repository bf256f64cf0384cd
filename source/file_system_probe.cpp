/*
 * Looks for a file system at a given sector by probing a slice of the medium that starts there,
 * first for a boot sector and then for an ext superblock.
 */
#include "source/file_system_probe.h"

#include <limits>

#include "source/boot_probe.h"
#include "source/ext_superblock.h"
#include "source/volume_slice.h"

namespace quenrift {

bool ProbeFileSystemAt(Volume& medium, SectorNumber first, uint32_t sectorSize, VolumeGeometry& detected) {
  if (first < 0 || sectorSize == 0) return false;
  const int64_t start = first * int64_t{sectorSize};
  VolumeSlice slice(medium, start, std::numeric_limits<int64_t>::max() - start);
  // Probing fills a copy, so detected stays as it was whenever false is returned.
  VolumeGeometry found = detected;
  if (!ProbeBootSector(slice, found) && !ProbeExtSuperblock(slice, sectorSize, found)) return false;
  if (first != 0 && found.bytesPerSector != sectorSize) return false;
  if (found.alignOffset >= 0) {
    // Moves the offset from the partition's numbering to the medium's: first 63, offset 5 and 8
    // sectors a cluster give 68 % 8 = 4. A negative offset is left alone.
    found.alignOffset = static_cast<int32_t>((first + found.alignOffset) % found.sectorsPerCluster);
  }
  detected = found;
  return true;
}

}  // namespace quenrift
