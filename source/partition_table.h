#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/volume.h"
#include "source/sector_run.h"
#include "source/volume_geometry.h"

namespace quenrift {

// One partition a table lists, in sectors of the whole medium.
struct Partition {
  int number = 0;      // 1, 2, ... in the order the table's partitions lie on the medium
  SectorRun sectors;   // first and last sector
  std::string type;    // as the table describes it: "Win95 FAT32 (0x0c)", "Linux filesystem"
  // The file system whose boot sector (or ext superblock) begins the
  // partition, its clusters counted in the medium's sectors; nothing when
  // none is recognised there.
  std::optional<VolumeGeometry> fileSystem;
};

// A medium's partition table: DOS (with extended partitions), GPT, BSD, Mac or Sun.
struct PartitionTable {
  std::string kind;                    // the library's name for it: "dos", "gpt", ...
  std::vector<Partition> partitions;   // ascending by first sector
  std::vector<SectorRun> unallocated;  // the stretches no partition or table holds, ascending
};

// The partition table at the medium's start, read by The Sleuth Kit's volume
// layer; nothing when there is none.
std::optional<PartitionTable> ReadPartitionTable(Volume& medium, uint32_t bytesPerSector);

}  // namespace quenrift
