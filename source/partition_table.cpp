#include "source/partition_table.h"

#include <tsk/libtsk.h>

#include "source/file_system_probe.h"
#include "source/tsk_handles.h"
#include "source/tsk_medium_image.h"

namespace quenrift {
namespace {

// Each kind is asked for by name: the library's detection leaks what it
// opened when two kinds answer, as a GPT disk's protective DOS table does.
// GPT comes first so that it is that table which is read.
OpenedVs OpenTable(TSK_IMG_INFO* image) {
  for (const TSK_VS_TYPE_ENUM kind : {TSK_VS_TYPE_GPT, TSK_VS_TYPE_DOS, TSK_VS_TYPE_BSD, TSK_VS_TYPE_SUN,
                                      TSK_VS_TYPE_MAC}) {
    if (OpenedVs table{tsk_vs_open(image, 0, kind)}) return table;
    tsk_error_reset();
  }
  return nullptr;
}

}  // namespace

std::optional<PartitionTable> ReadPartitionTable(Volume& medium, uint32_t bytesPerSector) {
  const int64_t length = medium.Length();
  if (length <= 0 || bytesPerSector == 0) return std::nullopt;
  const TskMediumImage image(medium, length, bytesPerSector);
  if (image.get() == nullptr) return std::nullopt;
  const OpenedVs table = OpenTable(image.get());
  if (table == nullptr) return std::nullopt;
  // The table counts in blocks of its own; the sectors are the medium's.
  const auto sectorOf = [&](TSK_DADDR_T block) {
    return static_cast<SectorNumber>(block * table->block_size / bytesPerSector);
  };
  PartitionTable read;
  read.kind = tsk_vs_type_toname(table->vstype);
  for (TSK_PNUM_T i = 0; i < table->part_count; ++i) {
    const TSK_VS_PART_INFO* part = tsk_vs_part_get(table.get(), i);
    if (part == nullptr || part->len == 0) continue;
    const SectorRun sectors{sectorOf(part->start), sectorOf(part->start + part->len) - 1};
    if (part->flags & TSK_VS_PART_FLAG_UNALLOC) {
      read.unallocated.push_back(sectors);
    } else if (part->flags & TSK_VS_PART_FLAG_ALLOC) {
      read.partitions.push_back({static_cast<int>(read.partitions.size()) + 1, sectors, part->desc, std::nullopt});
    }
  }
  for (Partition& partition : read.partitions) {
    VolumeGeometry geometry;
    if (ProbeFileSystemAt(medium, partition.sectors.first, bytesPerSector, geometry)) {
      geometry.lastSector = partition.sectors.last;
      partition.fileSystem = geometry;
    }
  }
  return read;
}

}  // namespace quenrift
