/*
 * Renders a partition table twice, as lines for a reader and as one JSON value. Both forms give
 * the partitions first and the unallocated stretches after them, each group in the table's order.
 * Sector runs include both ends in either form.
 */
#include "cli/partition_listing.h"

#include "cli/open_source.h"

namespace quenrift {
namespace {

std::string SectorsText(const SectorRun& run) {
  // As both ends belong to the run, 2048 to 4095 is 4095 - 2048 + 1 = 2048 sectors.
  return "sectors " + std::to_string(run.first) + " to " + std::to_string(run.last) + " (" +
         std::to_string(run.last - run.first + 1) + " sectors)";
}

std::string FileSystemText(const Partition& partition, uint32_t bytesPerSector) {
  if (!partition.fileSystem) return "no file system recognised";
  const VolumeGeometry& fs = *partition.fileSystem;
  // A file system that states no sector size is measured with the source's. The product below is
  // widened to 64 bits first: 8 sectors of 512 bytes give 4096.
  const uint32_t sectorSize = fs.bytesPerSector != 0 ? fs.bytesPerSector : bytesPerSector;
  return FileSystemName(fs.fsKind) + ", clusters of " + std::to_string(int64_t{fs.sectorsPerCluster} * sectorSize) +
         " bytes";
}

// Adds its members to an object the caller has already opened, so partitions and stretches
// describe their sectors alike.
void WriteRun(const SectorRun& run, JsonWriter& json) {
  json.Key("firstSector").Number(run.first)
      .Key("lastSector").Number(run.last)
      .Key("sectors").Number(run.last - run.first + 1);
}

}  // namespace

std::string PartitionTableText(const PartitionTable& table, uint32_t bytesPerSector) {
  std::string text = "Partition table:     " + table.kind + ", " + std::to_string(table.partitions.size()) +
                     (table.partitions.size() == 1 ? " partition\n" : " partitions\n");
  for (const Partition& partition : table.partitions) {
    text += "  Partition " + std::to_string(partition.number) + ":       " + SectorsText(partition.sectors) + ", " +
            partition.type + "; " + FileSystemText(partition, bytesPerSector) + "\n";
  }
  for (const SectorRun& stretch : table.unallocated) text += "  Unallocated:       " + SectorsText(stretch) + "\n";
  return text;
}

void WritePartitionTableJson(const PartitionTable& table, JsonWriter& json) {
  json.BeginObject().Key("kind").String(table.kind).Key("partitions").BeginArray();
  for (const Partition& partition : table.partitions) {
    // Number takes int64_t or double, and a plain int would be ambiguous between them, hence the
    // explicit widening here and below.
    json.BeginObject().Key("number").Number(int64_t{partition.number});
    WriteRun(partition.sectors, json);
    json.Key("type").String(partition.type);
    // For a partition with no recognised file system these members are left out, not written as
    // null. The sector size is given as stored, without the fallback the text form uses.
    if (const std::optional<VolumeGeometry>& fs = partition.fileSystem) {
      json.Key("fs").String(FileSystemName(fs->fsKind))
          .Key("fsKind").Number(int64_t{fs->fsKind})
          .Key("bytesPerSector").Number(int64_t{fs->bytesPerSector})
          .Key("sectorsPerCluster").Number(int64_t{fs->sectorsPerCluster})
          .Key("alignOffset").Number(int64_t{fs->alignOffset});
    }
    json.EndObject();
  }
  json.EndArray().Key("unallocated").BeginArray();
  for (const SectorRun& stretch : table.unallocated) {
    json.BeginObject();
    WriteRun(stretch, json);
    json.EndObject();
  }
  json.EndArray().EndObject();
}

}  // namespace quenrift
