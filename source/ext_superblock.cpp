/*
 * Recognises an ext superblock by its magic number and plausible counts, then derives the cluster
 * size from its block size, writing detected only once every check has passed.
 */
#include "source/ext_superblock.h"

#include "support/endian.h"

namespace quenrift {
namespace {

constexpr int kSuperblock = 1024;
constexpr uint16_t kExtMagic = 0xEF53;
// Blocks run from 1 KiB to 64 KiB: the block size is 1024 shifted by this much at most.
constexpr uint32_t kLargestBlockShift = 6;

}  // namespace

bool ProbeExtSuperblockBytes(const uint8_t* start, uint32_t bytesPerSector, VolumeGeometry& detected) {
  const uint8_t* superblock = start + kSuperblock;
  if (ReadLe16(superblock + 56) != kExtMagic) return false;
  const uint32_t inodes = ReadLe32(superblock + 0);
  const uint32_t blocks = ReadLe32(superblock + 4);
  const uint32_t blockShift = ReadLe32(superblock + 24);
  // The shift is bounded before use: a damaged value of 32 or more would make the shift below
  // undefined.
  if (inodes == 0 || blocks == 0 || blockShift > kLargestBlockShift || bytesPerSector == 0) return false;
  const uint32_t blockSize = uint32_t{1024} << blockShift;
  // A 4096-byte block on 512-byte sectors gives 8 sectors per cluster; a 1024-byte block on
  // 4096-byte sectors is refused.
  if (blockSize % bytesPerSector != 0) return false;
  detected.bytesPerSector = bytesPerSector;
  detected.sectorsPerCluster = blockSize / bytesPerSector;
  detected.alignOffset = 0;
  detected.fsKind = kFsExt;
  return true;
}

bool ProbeExtSuperblock(Volume& volume, uint32_t bytesPerSector, VolumeGeometry& detected) {
  uint8_t start[kExtSuperblockEnd];
  if (volume.ReadAt(start, sizeof start, 0) != static_cast<int64_t>(sizeof start)) return false;
  return ProbeExtSuperblockBytes(start, bytesPerSector, detected);
}

}  // namespace quenrift
