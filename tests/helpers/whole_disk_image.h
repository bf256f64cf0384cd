#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "helpers/scratch_dir.h"
#include "source/sector_run.h"

namespace quenrift {

// A whole-disk image "disk.img" as sfdisk, mkfs.vfat and mtools make it:
// partitions with a file system each, a PDF deleted from each and a live one
// left beside it.
struct WholeDiskImage {
  struct Part {
    SectorRun sectors;
    const char* type;  // as the table describes it
    const char* fs;    // as probe names it
    const char* fat;   // the FAT size mkfs.vfat -F makes: "12", "16", "32"
  };
  std::vector<Part> partitions;        // in the order the table lists them
  std::vector<SectorRun> unallocated;  // as the table leaves them
  std::vector<std::vector<uint8_t>> deletedPdfs{};  // one a partition, in the same order
};

// 12 MiB, an MBR: a FAT16 primary partition at sector 2048 and an extended
// partition holding a logical FAT12 one.
WholeDiskImage MakeMbrDiskImage(const ScratchDir& dir);

// 48 MiB, an MBR holding one FAT32 partition at sector 2048, large enough
// (40 MiB) for FAT32.
WholeDiskImage MakeFat32DiskImage(const ScratchDir& dir);

// 64 MiB, an MBR: a FAT32 partition at sector 2048, 1 MiB left unallocated
// after it, a FAT16 partition, and the rest of the disk unallocated.
WholeDiskImage MakeTwoPartitionDiskImage(const ScratchDir& dir);

// 8 MiB, a GPT holding one FAT16 partition.
WholeDiskImage MakeGptDiskImage(const ScratchDir& dir);

}  // namespace quenrift
